-- The Rx History section of the printed chart: a patient's prescriptions, newest first,
-- limited in number and optionally by date. A patient the caller may not see gives no rows,
-- as a patient without prescriptions does.

CREATE FUNCTION sp_rx_get_history_for_report(patient_id integer, number_of_record integer,
                                             limited integer, limted_date timestamp)
    RETURNS TABLE (_date timestamp(3), drug_information text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT r._date, r.drug_information
    FROM table_rx r
    WHERE r.patient_id = $1 AND check_patient_access($1)
      AND (coalesce($3, 0) = 0 OR $4 IS NULL OR r._date >= $4)
    ORDER BY r._date DESC, r.rx_id DESC
    LIMIT greatest(coalesce($2, 0), 0)
$$;
GRANT EXECUTE ON FUNCTION sp_rx_get_history_for_report(integer, integer, integer, timestamp)
    TO quillchart_medical;

INSERT INTO table_permit_functions (permit_no, function_signature) VALUES
    (20, 'sp_rx_get_history_for_report(integer,integer,integer,timestamp without time zone)');
SELECT apply_permit_grants();
