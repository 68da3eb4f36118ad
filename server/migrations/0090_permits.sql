-- User permits: 29 named yes/no rights per login, as admintool shows them.
--
-- Most permits are NOLOGIN group roles (quillchart_permit_<name>, made by quillchart-db as
-- the server's superuser) that receive EXECUTE on the functions they govern; a login holds
-- a permit by being a member of its role. Two permits are properties of the login itself:
-- "access_to_quillchart" is its LOGIN attribute, "sysadmin" its membership of
-- quillchart_sysadmin.
--
-- table_permit_functions is the one mapping of permits to functions. A function listed
-- there is executable through its permit's role only; apply_permit_grants() moves its
-- EXECUTE from the user-kind roles to the permit role. A function that is not listed keeps
-- the grants to the user-kind roles its migration gave it. A later migration governs a new
-- function by inserting its row and calling apply_permit_grants().

CREATE TABLE table_permits (
    permit_no integer PRIMARY KEY CHECK (permit_no BETWEEN 1 AND 29),
    parameter_name text NOT NULL UNIQUE,
    -- Null for the two permits that are properties of the login.
    role_name text UNIQUE
);
INSERT INTO table_permits VALUES
    (1, 'process_admin', 'quillchart_permit_process_admin'),
    (2, 'security_admin', 'quillchart_permit_security_admin'),
    (3, 'access_to_quillchart', NULL),
    (4, 'sysadmin', NULL),
    (5, 'patient_file_read', 'quillchart_permit_patient_file_read'),
    (6, 'patient_file_add_edit', 'quillchart_permit_patient_file_add_edit'),
    (7, 'patient_file_del', 'quillchart_permit_patient_file_del'),
    (8, 'patient_file_share', 'quillchart_permit_patient_file_share'),
    (9, 'patient_file_change_primary_doctor', 'quillchart_permit_patient_file_change_primary_doctor'),
    (10, 'day_sheet_template_add_del', 'quillchart_permit_day_sheet_template_add_del'),
    (11, 'day_sheet_appointment_read', 'quillchart_permit_day_sheet_appointment_read'),
    (12, 'day_sheet_appointment_add_edit_del', 'quillchart_permit_day_sheet_appointment_add_edit_del'),
    (13, 'billing_and_dx_read', 'quillchart_permit_billing_and_dx_read'),
    (14, 'billing_and_dx_add_edit', 'quillchart_permit_billing_and_dx_add_edit'),
    (15, 'billing_and_dx_del', 'quillchart_permit_billing_and_dx_del'),
    (16, 'vitals_read', 'quillchart_permit_vitals_read'),
    (17, 'vitals_add', 'quillchart_permit_vitals_add'),
    (18, 'progress_note_read', 'quillchart_permit_progress_note_read'),
    (19, 'progress_note_add', 'quillchart_permit_progress_note_add'),
    (20, 'rx_read', 'quillchart_permit_rx_read'),
    (21, 'rx_add', 'quillchart_permit_rx_add'),
    (22, 'patient_doc_read', 'quillchart_permit_patient_doc_read'),
    (23, 'patient_doc_add_edit', 'quillchart_permit_patient_doc_add_edit'),
    (24, 'patient_doc_del', 'quillchart_permit_patient_doc_del'),
    (25, 'pharmacy_add_edit_del', 'quillchart_permit_pharmacy_add_edit_del'),
    (26, 'insurance_company_add_edit_del', 'quillchart_permit_insurance_company_add_edit_del'),
    (27, 'transcription_edit', 'quillchart_permit_transcription_edit'),
    (28, 'advanced_search', 'quillchart_permit_advanced_search'),
    (29, 'create_report', 'quillchart_permit_create_report');

-- The permits a login of each user kind is given when it is made.
CREATE TABLE table_permit_kind_defaults (
    user_type integer NOT NULL REFERENCES table_user_kinds (user_type),
    permit_no integer NOT NULL REFERENCES table_permits (permit_no),
    PRIMARY KEY (user_type, permit_no)
);
INSERT INTO table_permit_kind_defaults
SELECT 1, n FROM unnest(ARRAY[1, 2, 3, 4]) n
UNION ALL
SELECT 2, n FROM unnest(ARRAY[3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                              22, 23, 24, 27, 28, 29]) n
UNION ALL
SELECT 4, n FROM unnest(ARRAY[3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 22, 23, 24, 25, 26,
                              28, 29]) n;

-- Permit -> function. The signature is written as regprocedure prints it.
CREATE TABLE table_permit_functions (
    permit_no integer NOT NULL REFERENCES table_permits (permit_no),
    function_signature text PRIMARY KEY
);

-- The logins that were given their kind's default permits once; a permit taken away later
-- is not given back by an upgrade. Keyed by the role's oid: a login dropped and made again
-- under the same name is a new login.
CREATE TABLE table_permit_defaults_given (
    role_oid oid PRIMARY KEY,
    login_name text NOT NULL
);

INSERT INTO table_permit_functions (permit_no, function_signature) VALUES
    (5, 'sp_patient_check_if_exists(text,text,timestamp without time zone)'),
    (5, 'sp_patient_check_if_exists_by_id(integer)'),
    (5, 'sp_patient_select_list_by_last_name(text,integer)'),
    (5, 'sp_patient_select_list_by_dob(date,integer)'),
    (5, 'sp_patient_select_list_by_patient_file_id(text,integer)'),
    (5, 'sp_patient_get_detail_by_patient_id(integer)'),
    (5, 'sp_patient_get_obstetrical_info_by_patient_id(integer)'),
    (5, 'sp_patient_get_basic_info(integer)'),
    (5, 'sp_patient_select_detail_to_schedule(integer)'),
    (5, 'sp_patient_get_detail_by_name(text,text)'),
    (5, 'sp_patient_find_by_name(text,text)'),
    (5, 'sp_patient_select_insurance_info(integer)'),
    (5, 'sp_patient_get_insurance_information_by_patient_id(integer)'),
    (5, 'sp_patient_get_doctor_sharing_list(integer)'),
    (6, 'sp_patient_add(text,text,text,timestamp without time zone,integer,text,text,text,text,text,integer,text,text,text,text,text,text,text,integer,text,text,text,text,integer,text,text,text,text,text,text,text,text,text,integer)'),
    (6, 'sp_patient_update(integer,text,text,text,integer,integer,text,text,text,text,text,text,text,text,text,text,text,text,integer,text,text,text,text,text,integer,text,timestamp without time zone,text,text,text,text,text,text,text)'),
    (6, 'sp_patient_add_insurance_info(integer,text,text,integer,text,text,text,integer,text)'),
    (6, 'sp_patient_update_insurance_info(integer,text,text,text,integer,integer,text,text,text,integer,text)'),
    (6, 'sp_patient_del_insurance_info(integer,integer,text)'),
    (6, 'sp_patient_set_open_file(integer)'),
    (6, 'sp_patient_set_closed_file(integer)'),
    (7, 'sp_patient_del(integer)'),
    (8, 'sp_patient_add_user_to_sharing_list(integer,integer)'),
    (8, 'sp_patient_del_user_from_sharing_list(integer,integer)'),
    (9, 'sp_patient_update_primary_doctor(integer,integer)'),
    (11, 'sp_appointment_get_by_patient_id(integer)'),
    (13, 'sp_bill_select_list_to_show_in_desktop(integer,integer,integer,date)'),
    (13, 'sp_dx_select_detail(integer)'),
    (13, 'sp_insurance_select_info_to_show_in_billing(integer)'),
    (13, 'sp_bill_get_item_info(integer,text)'),
    (14, 'sp_bill_update_info(integer,integer,integer,integer,timestamp without time zone,integer,integer,integer,text,text,text,text,text,text,text)'),
    (14, 'sp_bill_set_as_billed(integer)'),
    (15, 'sp_bill_delete(integer)'),
    (16, 'sp_vitals_get_last_vital(integer,integer)'),
    (16, 'sp_vitals_get_last_5_vitals(integer,integer)'),
    (16, 'sp_vitals_get_vitals(integer,integer)'),
    (17, 'sp_vitals_save_vital(integer,integer,text,text)'),
    (17, 'sp_vitals_save_vital_ink(integer,integer,bytea)'),
    (18, 'sp_progress_notes_get_number_of_pn(integer)'),
    (18, 'sp_progress_notes_select_by_patient(integer,integer,integer)'),
    (19, 'sp_progress_notes_save(integer,text,text,integer,text)'),
    (19, 'sp_progress_notes_save_image(integer,bytea)'),
    (22, 'sp_document_select_page(integer,integer,integer,integer,integer,integer)'),
    (22, 'sp_scanned_doc_select_detail(integer)'),
    (22, 'sp_form_select_complex_information(integer)'),
    (23, 'sp_scanned_doc_import(integer,text,integer,text,timestamp without time zone,text)'),
    (23, 'sp_scanned_doc_import_image(integer,bytea)'),
    (23, 'sp_scanned_doc_update_category(integer,text,integer)'),
    (23, 'sp_form_set_category(integer,integer)'),
    (24, 'sp_scanned_doc_delete(integer)'),
    (24, 'sp_form_delete_genarated_form(integer)'),
    (28, 'sp_search_delete_temporal_tables()'),
    (28, 'sp_search_prepare_temporal_table()'),
    (28, 'sp_search_fill_up_temporal_table(text,integer)'),
    (28, 'sp_search_get_result_after_process(integer,integer)'),
    (28, 'sp_search_filter_by_primary_doctor(integer)'),
    (28, 'sp_search_filter_by_dob(integer,timestamp without time zone,timestamp without time zone)'),
    (28, 'sp_search_filter_by_sex(integer)'),
    (28, 'sp_search_filter_by_marital_status(integer)'),
    (28, 'sp_search_filter_by_ethnicity(integer)'),
    (28, 'sp_search_filter_by_city(text)'),
    (28, 'sp_search_filter_by_state(text)'),
    (28, 'sp_search_filter_by_postal_code(text,text)'),
    (28, 'sp_search_filter_by_pharmacy(text)'),
    (28, 'sp_search_filter_by_insurance(text)'),
    (28, 'sp_search_filtre_by_saw_date(integer,timestamp without time zone,timestamp without time zone)'),
    (28, 'sp_search_filter_by_last_name(text,text)'),
    (28, 'sp_search_filter_by_medication(text)'),
    (28, 'sp_search_filter_by_allergy(text)'),
    (28, 'sp_search_filter_by_med_history(text)'),
    (28, 'sp_search_filter_by_family_history(text)'),
    (28, 'sp_search_filter_by_substance(text)'),
    (28, 'sp_search_filter_by_notes(text)'),
    (28, 'sp_search_filter_by_risk_factors(text)'),
    (28, 'sp_search_filter_by_obstetrical_hist_note(text)'),
    (28, 'sp_search_filter_by_obstetrical_hist_g(integer)'),
    (28, 'sp_search_filter_by_obstetrical_hist_p(integer)'),
    (28, 'sp_search_filter_by_obstetrical_hist_a(integer)'),
    (28, 'sp_search_filter_by_ndc_din(text)'),
    (28, 'sp_search_filter_by_diagnosis(text)'),
    (28, 'sp_search_filter_by_icd(text)'),
    (28, 'sp_search_filter_by_complaint(text)'),
    (28, 'sp_search_filter_by_problem(text)'),
    (28, 'sp_search_filter_by_generated_form(integer,integer,timestamp without time zone,timestamp without time zone)');

-- Moves EXECUTE on every mapped function of this database's owner from the user-kind roles
-- to its permit's role. Safe to run again; a mapped function that does not exist (yet) is
-- left for a later run.
CREATE FUNCTION apply_permit_grants() RETURNS void
    LANGUAGE plpgsql
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    mapping record;
BEGIN
    FOR mapping IN
        SELECT to_regprocedure('quillchart.' || f.function_signature) AS func, p.role_name
        FROM table_permit_functions f JOIN table_permits p USING (permit_no)
        WHERE p.role_name IS NOT NULL
    LOOP
        CONTINUE WHEN mapping.func IS NULL
                   OR (SELECT pr.proowner FROM pg_proc pr WHERE pr.oid = mapping.func)
                      <> 'quillchart_owner'::regrole;
        IF NOT EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = mapping.role_name) THEN
            RAISE EXCEPTION 'The permit role % is missing: run quillchart-db upgrade.',
                mapping.role_name;
        END IF;
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM quillchart_sysadmin, '
                       'quillchart_medical, quillchart_office', mapping.func);
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', mapping.func, mapping.role_name);
    END LOOP;
END
$$;
REVOKE ALL ON FUNCTION apply_permit_grants() FROM PUBLIC;

-- Every permit role reaches the database and its schema, like the user-kind roles.
DO $$
DECLARE
    permit record;
BEGIN
    FOR permit IN SELECT role_name FROM table_permits WHERE role_name IS NOT NULL LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = permit.role_name) THEN
            RAISE EXCEPTION 'The permit role % is missing: run quillchart-db upgrade.',
                permit.role_name;
        END IF;
        EXECUTE format('GRANT USAGE ON SCHEMA quillchart TO %I', permit.role_name);
    END LOOP;
END
$$;

SELECT apply_permit_grants();
