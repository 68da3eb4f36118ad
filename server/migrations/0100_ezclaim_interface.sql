-- The EZClaim interface: the patients with bills and their bills as claimbridge lists them,
-- the patient list the exporter walks, and the insurance companies the importers add.
--
-- * Visibility as for bills: a doctor sees the patients and bills of the patients the doctor
--   may see; office staff see all. What the caller may not see never shows, and a refusal
--   never tells a hidden row from a missing one.
-- * Open bills are status 0 (open) and 10 (waiting); "pending only" lists the patients that
--   have one.
-- * Every text argument is checked against its limit first (check_length).

-- The day the lists narrow to, sent as eight digits year, month, day ("20080305"); null for
-- anything else.
CREATE FUNCTION bill_list_day(day_text text) RETURNS date
    LANGUAGE plpgsql STABLE
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF day_text IS NULL OR day_text !~ '^[0-9]{8}$' THEN
        RETURN NULL;
    END IF;
    RETURN to_date(day_text, 'YYYYMMDD');
EXCEPTION WHEN OTHERS THEN
    RETURN NULL;
END
$$;

-- The patients of the left side of claimbridge. pending_only 1: only patients with an open
-- bill; by_date 1: only patients with a bill (open, with pending_only) that starts on
-- the day.
CREATE FUNCTION sp_bill_select_patient_list_from_EZClaim_interface(pending_only integer,
                                                                   by_date integer,
                                                                   day_text text)
    RETURNS TABLE (patient_id integer, last_name text, first_name text, middle_name text,
                   dob timestamp(0))
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    viewer record;
    only_open boolean := coalesce(pending_only, 0) <> 0;
    the_date date := bill_list_day(check_length(day_text, 8, 'date'));
    on_date boolean := coalesce(by_date, 0) = 1 AND the_date IS NOT NULL;
BEGIN
    SELECT * INTO viewer FROM session_viewer();
    IF viewer.user_id IS NULL THEN
        RETURN;
    END IF;
    RETURN QUERY
    SELECT p.patient_id, p.last_name, p.first_name, p.middle_name, p.dob::timestamp(0)
    FROM table_patients p
    WHERE (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
           OR EXISTS (SELECT 1 FROM table_patient_sharing s
                      WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
      AND ((NOT only_open AND NOT on_date)
           OR EXISTS (SELECT 1 FROM table_bills b
                      WHERE b.patient_id = p.patient_id
                        AND (NOT only_open OR b.status IN (0, 10))
                        AND (NOT on_date OR (b.start_time >= the_date
                                             AND b.start_time < the_date + 1))))
    ORDER BY lower(p.last_name), lower(p.first_name), lower(p.middle_name), p.patient_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_select_patient_list_from_EZClaim_interface(integer, integer, text)
    TO quillchart_medical, quillchart_office;

-- The open bills (0 and 10) of one patient by start time; with by_date 1 those that start
-- on the day. No rows for a patient the caller may not see.
CREATE FUNCTION sp_bill_get_list_by_patient(the_patient_id integer, by_date integer,
                                            day_text text)
    RETURNS TABLE (bill_id integer, patient_id integer, start_time timestamp(0),
                   doctor_in text, icd_code text, cpt_code text, status integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    the_date date := bill_list_day(check_length(day_text, 8, 'date'));
    on_date boolean := coalesce(by_date, 0) = 1 AND the_date IS NOT NULL;
BEGIN
    IF NOT check_patient_access(the_patient_id) THEN
        RETURN;
    END IF;
    RETURN QUERY
    SELECT b.bill_id, b.patient_id, b.start_time, b.doctor_in, b.icd_code, b.cpt_code, b.status
    FROM table_bills b
    WHERE b.patient_id = the_patient_id AND b.status IN (0, 10)
      AND (NOT on_date OR (b.start_time >= the_date AND b.start_time < the_date + 1))
    ORDER BY b.start_time, b.bill_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_get_list_by_patient(integer, integer, text)
    TO quillchart_medical, quillchart_office;

-- The ids of the patients the caller may see, with their primary doctor, by name: the list
-- the patient exporter walks.
CREATE FUNCTION sp_patient_select_patient_id_list()
    RETURNS TABLE (patient_id integer, owner_user integer, last_name text, first_name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    viewer record;
BEGIN
    SELECT * INTO viewer FROM session_viewer();
    IF viewer.user_id IS NULL THEN
        RETURN;
    END IF;
    RETURN QUERY
    SELECT p.patient_id, p.owner_user_id, p.last_name, p.first_name
    FROM table_patients p
    WHERE viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
          OR EXISTS (SELECT 1 FROM table_patient_sharing s
                     WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id)
    ORDER BY p.last_name, p.first_name, p.patient_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_select_patient_id_list()
    TO quillchart_medical, quillchart_office;

-- Adds an insurance company by name, as the importers do for every plan name they meet.
-- A name that exists already (letter case aside) is refused with its own message.
CREATE FUNCTION sp_ezclaim_insurance_comp_add(ins_name text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := coalesce(too_long(ins_name, 100, 'insurance company name'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF btrim(coalesce(ins_name, '')) = '' THEN
        str_result := 'The Insurance Company name is required.';
        RETURN;
    END IF;
    IF insurance_company_id_of(ins_name) IS NOT NULL THEN
        str_result := 'The Insurance Company name already exists.';
        RETURN;
    END IF;
    INSERT INTO table_ins_companies (_name) VALUES (btrim(ins_name));
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_ezclaim_insurance_comp_add(text)
    TO quillchart_medical, quillchart_office;
