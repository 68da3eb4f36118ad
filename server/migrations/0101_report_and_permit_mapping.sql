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

-- The permits that govern the prescription, history, transcription, pharmacy and
-- insurance-company functions. The front desk's booking functions, the unsigned-document
-- list and the chart report's reads stay with the one user kind they are granted to: a permit
-- that other kinds hold by default would open them to those kinds too.

INSERT INTO table_permit_functions (permit_no, function_signature) VALUES
    (5, 'sp_patient_select_info_to_pn(integer)'),
    (5, 'sp_patient_select_medicines(integer)'),
    (5, 'sp_patient_select_patient_id_list()'),
    (6, 'sp_patient_add_medicine(integer,text)'),
    (6, 'sp_patient_update_info_from_pn(integer,text,text,text)'),
    (13, 'sp_bill_get_list_by_patient(integer,integer,text)'),
    (13, 'sp_bill_select_patient_list_from_ezclaim_interface(integer,integer,text)'),
    (13, 'sp_dx_select_icd_info_history(integer)'),
    (13, 'sp_dx_select_last_dx_info(integer)'),
    (13, 'sp_dx_show_history_by_patient(integer)'),
    (20, 'sp_rx_get_detail(integer)'),
    (20, 'sp_rx_select_history(integer)'),
    (20, 'sp_rx_select_last_rx_date(integer)'),
    (21, 'sp_rx_save(integer,text,text,text,text,text,text,text,timestamp without time zone,timestamp without time zone,integer,text,text,text,integer,integer,integer,text,integer,text,integer,text,text,text,integer,integer,integer,integer,text,integer)'),
    (21, 'sp_rx_save_ink(integer,bytea,bytea)'),
    (21, 'sp_rx_set_status(integer,integer)'),
    (25, 'sp_pharmacy_add(text,text,text,text)'),
    (25, 'sp_pharmacy_del(integer,text)'),
    (25, 'sp_pharmacy_update(integer,text,text,text,text)'),
    (26, 'sp_insurance_comp_add(text,text,text,text)'),
    (26, 'sp_insurance_comp_del(integer,text)'),
    (26, 'sp_insurance_comp_update(integer,text,text,text,text)'),
    (27, 'sp_transcription_get_detail_doctor_side(integer)'),
    (27, 'sp_transcription_to_be_aproved()'),
    (27, 'sp_transcription_update(integer,text,integer)');
SELECT apply_permit_grants();
