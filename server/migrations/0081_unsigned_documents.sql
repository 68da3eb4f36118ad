-- Unsigned documents: the doctor's list of scanned documents waiting to be read (codes 40,
-- 140 and 240), and signing, which moves a document out of those codes and records who
-- signed it and when. Only medical staff sign; a document of a patient the caller may not
-- see is missing to them, as everywhere.

ALTER TABLE table_scanned_doc
    ADD COLUMN signed_by text NOT NULL DEFAULT '',
    ADD COLUMN signed_at timestamp(3);

-- The waiting documents, newest first.
CREATE INDEX table_scanned_doc_unsigned
    ON table_scanned_doc (_date_time DESC, doc_id DESC) WHERE _category % 100 = 40;

-- patient_filter 0 lists every patient; own_patients 1 the caller's own patients (their
-- primary doctor), 0 the others the caller may see; use_date 1 only the documents filed on
-- the_date.
CREATE FUNCTION sp_scanned_doc_select_unsigned_list(patient_filter integer, own_patients integer,
                                                    use_date integer, the_date date)
    RETURNS TABLE (patient_id integer, last_name text, first_name text, file_id text,
                   doc_id integer, _category integer, _date_time timestamp(3), _format text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_column
DECLARE
    viewer integer := (SELECT v.user_id FROM session_viewer() v);
    filed_day date := CASE WHEN coalesce(use_date, 0) = 1 THEN the_date END;
BEGIN
    IF viewer IS NULL THEN
        RETURN;
    END IF;
    RETURN QUERY
    SELECT p.patient_id, p.last_name::text, p.first_name::text, p.file_id::text, d.doc_id,
           d._category, d._date_time, d._format
    FROM table_scanned_doc d
    JOIN table_patients p ON p.patient_id = d.patient_id
    WHERE d._category % 100 = 40
      AND (coalesce(patient_filter, 0) = 0 OR d.patient_id = patient_filter)
      AND (filed_day IS NULL OR (d._date_time >= filed_day AND d._date_time < filed_day + 1))
      AND CASE WHEN coalesce(own_patients, 1) = 1 THEN p.owner_user_id = viewer
               ELSE p.owner_user_id IS DISTINCT FROM viewer
                    AND (p.open_file = 1
                         OR EXISTS (SELECT 1 FROM table_patient_sharing s
                                    WHERE s.patient_id = p.patient_id
                                      AND s.doctor_id = viewer)) END
    ORDER BY d._date_time DESC, d.doc_id DESC;
END
$$;
GRANT EXECUTE ON FUNCTION sp_scanned_doc_select_unsigned_list(integer, integer, integer, date)
    TO quillchart_medical;

-- A new category; a non-empty signature records the caller's initials. Moving a document
-- out of the unsigned codes signs it: only medical staff may, and the login and the server
-- time are kept with it.
CREATE OR REPLACE FUNCTION sp_scanned_doc_update_category(doc_id integer, _file_sign text,
                                                          _category integer,
                                                          OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
#variable_conflict use_variable
DECLARE
    doc table_scanned_doc;
    signing boolean;
BEGIN
    str_result := too_long(_file_sign, 10, 'signature');
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF NOT valid_document_category(_category) THEN
        str_result := 'Invalid Category.';
        RETURN;
    END IF;
    SELECT * INTO doc FROM table_scanned_doc d WHERE d.doc_id = doc_id;
    IF NOT FOUND OR NOT check_patient_access(doc.patient_id) THEN
        str_result := 'Document not found.';
        RETURN;
    END IF;
    IF _category % 100 = 40 AND doc._format <> 'JPG' THEN
        str_result := 'Only Scanned documents (JPG files) can be marked as Unsigned.';
        RETURN;
    END IF;
    signing := doc._category % 100 = 40 AND _category % 100 <> 40;
    IF signing AND NOT EXISTS (SELECT 1 FROM table_users u
                               WHERE u.login_name = session_user AND u.user_type = 2) THEN
        RAISE EXCEPTION 'permission denied for function sp_scanned_doc_update_category'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    UPDATE table_scanned_doc d
    SET _category = sp_scanned_doc_update_category._category,
        _file_sign = CASE WHEN coalesce(sp_scanned_doc_update_category._file_sign, '') = ''
                          THEN d._file_sign ELSE coalesce(session_initials(), '') END,
        signed_by = CASE WHEN signing THEN session_user::text ELSE d.signed_by END,
        signed_at = CASE WHEN signing THEN localtimestamp ELSE d.signed_at END
    WHERE d.doc_id = sp_scanned_doc_update_category.doc_id;
    str_result := '';
END
$$;

-- Who signed a document and when, for the documents' detail.
CREATE FUNCTION sp_scanned_doc_select_signature(doc_id integer)
    RETURNS TABLE (_file_sign text, signed_by text, signed_at timestamp(3))
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT d._file_sign, d.signed_by, d.signed_at
    FROM table_scanned_doc d
    WHERE d.doc_id = $1 AND check_patient_access(d.patient_id)
$$;
GRANT EXECUTE ON FUNCTION sp_scanned_doc_select_signature(integer)
    TO quillchart_medical, quillchart_office;
