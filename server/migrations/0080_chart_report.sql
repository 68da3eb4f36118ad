-- The histories a printed chart report reads: diagnoses of the patient's bills, progress
-- notes and the four vitals. Each gives the latest rows first, at most record_number of
-- them, and only rows at or after limited_date when limited is not 0 (0 is "Unlimited
-- information"). skip_rows and take_rows let the report read a long history in pieces
-- instead of holding it whole. A patient the caller may not see has no rows.

CREATE FUNCTION report_row_limit(record_number integer, skip_rows integer, take_rows integer)
    RETURNS integer
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT greatest(0, least(coalesce(take_rows, 2147483647),
                             greatest(coalesce(record_number, 0), 0)
                             - greatest(coalesce(skip_rows, 0), 0)))
$$;

CREATE FUNCTION sp_dx_get_history_for_report(patient_id integer, number_of_record integer,
                                             limited integer, limited_date timestamp)
    RETURNS TABLE (start_time timestamp(0), icd_code text, icd_info text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT b.start_time, b.icd_code, b.icd_info
    FROM table_bills b
    WHERE b.patient_id = $1 AND check_patient_access($1)
      AND (coalesce($3, 0) = 0 OR $4 IS NULL OR b.start_time >= $4)
      AND b.icd_code <> ''
    ORDER BY b.start_time DESC, b.bill_id DESC
    LIMIT greatest(coalesce($2, 0), 0)
$$;
GRANT EXECUTE ON FUNCTION sp_dx_get_history_for_report(integer, integer, integer, timestamp)
    TO quillchart_medical;

CREATE FUNCTION sp_progress_notes_get_history_for_report(patient_id integer,
                                                         record_number integer,
                                                         limited integer,
                                                         limited_date timestamp,
                                                         skip_rows integer DEFAULT 0,
                                                         take_rows integer DEFAULT NULL)
    RETURNS TABLE (a_date_time timestamp(3), text_note text, image_note bytea)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT n.a_date_time, n.text_note, n.image_note
    FROM table_progress_notes n
    WHERE n.patient_id = $1 AND check_patient_access($1)
      AND (coalesce($3, 0) = 0 OR $4 IS NULL OR n.a_date_time >= $4)
    ORDER BY n.a_date_time DESC, n.pn_id DESC
    OFFSET greatest(coalesce($5, 0), 0)
    LIMIT report_row_limit($2, $5, $6)
$$;
GRANT EXECUTE ON FUNCTION sp_progress_notes_get_history_for_report(integer, integer, integer,
                                                                   timestamp, integer, integer)
    TO quillchart_medical;

CREATE FUNCTION sp_vitals_get_history_for_report(patient_id integer, vital_number integer,
                                                 record_number integer, limited integer,
                                                 limited_date timestamp,
                                                 skip_rows integer DEFAULT 0,
                                                 take_rows integer DEFAULT NULL)
    RETURNS TABLE (a_date_time timestamp(3), str_value text, image_value bytea)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    kind text := vital_table(vital_number);
BEGIN
    IF kind IS NULL THEN
        RAISE EXCEPTION 'unknown vital number %', vital_number;
    END IF;
    IF NOT coalesce(check_patient_access(patient_id), false) THEN
        RETURN;
    END IF;
    RETURN QUERY EXECUTE format(
        'SELECT v.a_date_time, v.str_value, v.image_value FROM %I v '
        'WHERE v.patient_id = $1 AND ($2 = 0 OR $3 IS NULL OR v.a_date_time >= $3) '
        'ORDER BY v.a_date_time DESC, v.vital_id DESC OFFSET $4 LIMIT $5', kind)
    USING patient_id, coalesce(limited, 0), limited_date, greatest(coalesce(skip_rows, 0), 0),
          report_row_limit(record_number, skip_rows, take_rows);
END
$$;
GRANT EXECUTE ON FUNCTION sp_vitals_get_history_for_report(integer, integer, integer, integer,
                                                           timestamp, integer, integer)
    TO quillchart_medical;
