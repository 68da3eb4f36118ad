-- Words the handwriting fields are read against. A name field ranks what the pen wrote
-- against the surnames of the patients the signed-in user may see, and only those: a doctor
-- never learns the surname of a patient hidden from them through the recogniser's choices.

-- The surnames of the patients visible to the caller (patient_visible), each once.
CREATE FUNCTION sp_recognition_select_surnames() RETURNS TABLE (last_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT DISTINCT p.last_name
    FROM table_patients p
    WHERE p.last_name <> '' AND patient_visible(p.patient_id)
    ORDER BY p.last_name
$$;
GRANT EXECUTE ON FUNCTION sp_recognition_select_surnames() TO quillchart_medical, quillchart_office;
