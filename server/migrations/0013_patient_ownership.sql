-- Who holds a patient, and what a caller learns about patients they cannot see.
--
-- * Hidden means missing. A patient the caller may not see gives exactly what a patient id
--   that does not exist gives: no rows from a read, "Patient not found." from a write, and
--   no error text ever names a patient. check_patient_access() is the one test; a
--   procedure given a patient id starts with it (or with check_patient_ownership()).
-- * Ownership. Changing the primary doctor, opening or closing the file, changing the
--   sharing list and deleting the patient belong to the primary doctor and to office staff.
--   A doctor who sees the patient through sharing or an open file still reads the chart,
--   edits its demographics and insurance, and writes notes and vitals; the ownership calls
--   refuse them with "permission denied for function <procedure>", as the server refuses
--   any right.
-- * Duplicate checks count only patients the caller may see (office staff see all).
-- * Every text argument is checked against its limit first (too_long, check_length).

CREATE OR REPLACE FUNCTION check_patient_access(the_patient_id integer) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    RETURN coalesce(patient_visible(the_patient_id), false);
END
$$;

-- True when the caller may change who holds the patient; false when the patient is not
-- there for the caller (missing or hidden); a doctor who only sees the patient is refused.
CREATE FUNCTION check_patient_ownership(the_patient_id integer, procedure_name text)
    RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF NOT check_patient_access(the_patient_id) THEN
        RETURN false;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM table_patients p, session_viewer() v
                   WHERE p.patient_id = the_patient_id
                     AND (v.sees_all OR p.owner_user_id = v.user_id)) THEN
        RAISE EXCEPTION 'permission denied for function %', procedure_name
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN true;
END
$$;

-- Ownership -----------------------------------------------------------------------------

CREATE OR REPLACE FUNCTION sp_patient_update_primary_doctor(patient_id integer,
                                                            owner_user_id integer,
                                                            OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF NOT check_patient_ownership(patient_id, 'sp_patient_update_primary_doctor') THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    str_result := primary_doctor_refusal(owner_user_id);
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    UPDATE table_patients t SET owner_user_id = owner_user_id WHERE t.patient_id = patient_id;
    -- The primary doctor sees the patient anyway.
    DELETE FROM table_patient_sharing s
    WHERE s.patient_id = patient_id AND s.doctor_id = owner_user_id;
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION sp_patient_del(patient_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF NOT check_patient_ownership(patient_id, 'sp_patient_del') THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    DELETE FROM table_patients t WHERE t.patient_id = patient_id;
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION sp_patient_add_user_to_sharing_list(patient_id integer,
                                                               user_id integer,
                                                               OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF NOT check_patient_ownership(patient_id, 'sp_patient_add_user_to_sharing_list') THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM table_users u WHERE u.user_id = user_id AND u.user_type = 2) THEN
        str_result := 'A patient can be shared with doctors only.';
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM table_patients t
               WHERE t.patient_id = patient_id AND t.owner_user_id = user_id) THEN
        str_result := 'The doctor is the primary doctor of this patient.';
        RETURN;
    END IF;
    INSERT INTO table_patient_sharing (patient_id, doctor_id) VALUES (patient_id, user_id)
    ON CONFLICT DO NOTHING;
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION sp_patient_del_user_from_sharing_list(patient_id integer,
                                                                 doctor_id integer,
                                                                 OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF NOT check_patient_ownership(patient_id, 'sp_patient_del_user_from_sharing_list') THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    DELETE FROM table_patient_sharing s WHERE s.patient_id = patient_id AND s.doctor_id = doctor_id;
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION set_open_file(the_patient_id integer, open integer) RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF NOT check_patient_ownership(the_patient_id, CASE WHEN open = 1 THEN 'sp_patient_set_open_file'
                                                        ELSE 'sp_patient_set_closed_file' END) THEN
        RETURN 'Patient not found.';
    END IF;
    UPDATE table_patients t SET open_file = open WHERE t.patient_id = the_patient_id;
    RETURN '';
END
$$;

-- Duplicate checks and lookups by name --------------------------------------------------

-- How many patients the caller may see share this last name, first name and date of birth:
-- blanks around the names and case do not count.
CREATE OR REPLACE FUNCTION sp_patient_check_if_exists(last_name text, first_name text,
                                                      dob timestamp, OUT patient_exists integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    PERFORM check_length(last_name, 60, 'last name'), check_length(first_name, 60, 'first name');
    SELECT count(*)::integer INTO patient_exists
    FROM table_patients p
    WHERE lower(p.last_name) COLLATE "C" = lower(btrim(last_name))
      AND lower(p.first_name) = lower(btrim(first_name))
      AND p.dob = dob::date
      AND patient_visible(p.patient_id);
END
$$;

-- How many patients of this name the caller may see. A doctor learns nothing of patients
-- hidden from them; office staff see every patient.
CREATE OR REPLACE FUNCTION sp_patient_find_by_name(last_name text, first_name text,
                                                   OUT patient_count integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    SELECT count(*) INTO patient_count FROM sp_patient_get_detail_by_name($1, $2);
END
$$;

-- The lookups by name check the names first; visible_patients() stays as it is.
CREATE OR REPLACE FUNCTION sp_patient_select_list_by_last_name(last_name text, list_kind integer)
    RETURNS SETOF patient_list_row
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT * FROM visible_patients(1, check_length($1, 100, 'name to look for'), NULL, NULL)
$$;

CREATE OR REPLACE FUNCTION sp_patient_select_list_by_patient_file_id(file_id text,
                                                                     list_kind integer)
    RETURNS SETOF patient_list_row
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT * FROM visible_patients(3, check_length($1, 100, 'file number to look for'), NULL, NULL)
$$;

CREATE OR REPLACE FUNCTION sp_patient_get_detail_by_name(last_name text, first_name text)
    RETURNS SETOF patient_list_row
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT * FROM visible_patients(4, check_length($1, 100, 'name to look for'),
                                   check_length($2, 100, 'name to look for'), NULL)
$$;

-- Texts of the record: limits and quoted values ----------------------------------------

-- The first text of a patient record that is over its limit, as the message; null when all
-- fit. The limits leave room beyond the registration dialog's fields.
CREATE FUNCTION patient_text_refusal(
    last_name text, first_name text, middle_name text, allergies text, family_history text,
    risk_factors text, notes text, substance_used text, past_medical_history text,
    addr_number_street text, addr_apt_number text, addr_city text, addr_state_province text,
    addr_postal_code text, ssn text, e_mail text, spouse_name text, contact_name text,
    next_of_kin text, p_height text, pharmacy_name text, home_phone text, work_phone text,
    contact_phone text, obs_g text, obs_p text, obs_a text, obs_note text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT coalesce(
        too_long(last_name, 60, 'last name'), too_long(first_name, 60, 'first name'),
        too_long(middle_name, 30, 'middle name'),
        too_long(allergies, 32000, 'allergies text'),
        too_long(family_history, 32000, 'family history'),
        too_long(risk_factors, 200, 'risk factors text'), too_long(notes, 32000, 'notes'),
        too_long(substance_used, 32000, 'substance use text'),
        too_long(past_medical_history, 32000, 'past medical history'),
        too_long(addr_number_street, 100, 'street'),
        too_long(addr_apt_number, 20, 'apartment number'), too_long(addr_city, 100, 'city'),
        too_long(addr_state_province, 100, 'state or province'),
        too_long(addr_postal_code, 20, 'postal code'),
        too_long(ssn, 30, 'social security number'), too_long(e_mail, 254, 'e-mail address'),
        too_long(spouse_name, 100, 'spouse''s name'),
        too_long(contact_name, 100, 'emergency contact name'),
        too_long(next_of_kin, 100, 'next of kin'), too_long(p_height, 20, 'height'),
        too_long(pharmacy_name, 100, 'pharmacy name'), too_long(home_phone, 40, 'home phone'),
        too_long(work_phone, 40, 'work phone'), too_long(contact_phone, 40, 'contact phone'),
        too_long(obs_g, 10, 'obstetrical G'), too_long(obs_p, 10, 'obstetrical P'),
        too_long(obs_a, 10, 'obstetrical A'),
        too_long(obs_note, 32000, 'obstetrical history note'))
$$;

CREATE OR REPLACE FUNCTION pharmacy_id_of(name text) RETURNS integer
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    key integer;
BEGIN
    IF coalesce(btrim(name), '') = '' THEN
        RETURN NULL;
    END IF;
    SELECT ph._id INTO key FROM table_pharmacies ph WHERE lower(ph._name) = lower(btrim(name));
    IF key IS NULL THEN
        RAISE EXCEPTION 'The pharmacy "%" is not in the pharmacy list.', input_excerpt(btrim(name));
    END IF;
    RETURN key;
END
$$;

CREATE OR REPLACE FUNCTION obstetrical_count(value text) RETURNS smallint
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF coalesce(btrim(value, ' _'), '') = '' THEN
        RETURN NULL;
    END IF;
    IF btrim(value, ' _') !~ '^[0-9]{1,2}$' THEN
        RAISE EXCEPTION 'Invalid obstetrical history value "%".', input_excerpt(value);
    END IF;
    RETURN btrim(value, ' _')::smallint;
END
$$;

CREATE OR REPLACE FUNCTION sp_patient_add(
    last_name text, first_name text, middle_name text, dob timestamp, sex integer,
    allergies text, family_history text, risk_factors text, notes text, substance_used text,
    owner_user_id integer, past_medical_history text, addr_number_street text,
    addr_apt_number text, addr_city text, addr_state_province text, addr_postal_code text,
    ssn text, salutation integer, e_mail text, spouse_name text, contact_name text,
    next_of_kin text, ethnicity_code integer, p_height text, pharmacy_name text,
    home_phone text, work_phone text, contact_phone text, obs_g text, obs_p text, obs_a text,
    obs_note text, OUT str_result text, OUT patient_id integer, marital_status integer)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    file_number bigint;
BEGIN
    str_result := patient_text_refusal(
        last_name, first_name, middle_name, allergies, family_history, risk_factors, notes,
        substance_used, past_medical_history, addr_number_street, addr_apt_number, addr_city,
        addr_state_province, addr_postal_code, ssn, e_mail, spouse_name, contact_name,
        next_of_kin, p_height, pharmacy_name, home_phone, work_phone, contact_phone, obs_g,
        obs_p, obs_a, obs_note);
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    str_result := primary_doctor_refusal(owner_user_id);
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF coalesce(btrim(last_name), '') = '' OR coalesce(btrim(first_name), '') = '' THEN
        str_result := 'The last name and the first name are required.';
        RETURN;
    END IF;
    IF dob IS NULL THEN
        str_result := 'The date of birth is required.';
        RETURN;
    END IF;
    file_number := nextval('table_patients_file_number');
    INSERT INTO table_patients AS t (
        file_id, last_name, first_name, middle_name, dob, sex, marital_status, allergies,
        family_history, risk_factors, notes, home_phone, work_phone, contact_phone,
        substance_used, owner_user_id, addr_number_street, addr_apt_number, addr_city,
        addr_state_province, addr_postal_code, past_medical_history, ssn, salutation,
        pharmacy_id, ethnicity_code, e_mail, spouse_name, contact_name, next_of_kin, p_height)
    VALUES (
        lpad(file_number::text, greatest(6, length(file_number::text)), '0'),
        btrim(last_name), btrim(first_name), coalesce(middle_name, ''), dob::date, sex,
        coalesce(marital_status, 0), coalesce(allergies, ''), coalesce(family_history, ''),
        coalesce(risk_factors, ''), coalesce(notes, ''), home_phone, work_phone, contact_phone,
        coalesce(substance_used, ''), owner_user_id, coalesce(addr_number_street, ''),
        coalesce(addr_apt_number, ''), coalesce(addr_city, ''), coalesce(addr_state_province, ''),
        coalesce(addr_postal_code, ''), coalesce(past_medical_history, ''), coalesce(ssn, ''),
        coalesce(salutation, -1), pharmacy_id_of(pharmacy_name), coalesce(ethnicity_code, 0),
        coalesce(e_mail, ''), coalesce(spouse_name, ''), coalesce(contact_name, ''),
        coalesce(next_of_kin, ''), coalesce(p_height, ''))
    RETURNING t.patient_id INTO patient_id;
    IF sex = 1 AND concat(btrim(obs_g, ' _'), btrim(obs_p, ' _'), btrim(obs_a, ' _'), obs_note) <> '' THEN
        INSERT INTO table_patient_obstetrical (patient_id, g, p, a, note)
        VALUES (patient_id, obstetrical_count(obs_g), obstetrical_count(obs_p),
                obstetrical_count(obs_a), coalesce(obs_note, ''));
    END IF;
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION sp_patient_update(
    patient_id integer, last_name text, first_name text, middle_name text, sex integer,
    marital_status integer, allergies text, family_history text, risk_factors text,
    notes text, substance_used text, past_medical_history text, addr_number_street text,
    addr_apt_number text, addr_city text, addr_state_province text, addr_postal_code text,
    ssn text, salutation integer, pharmacy_name text, e_mail text, spouse_name text,
    contact_name text, next_of_kin text, ethnicity_code integer, p_height text, dob timestamp,
    home_phone text, work_phone text, contact_phone text, obs_g text, obs_p text, obs_a text,
    obs_note text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    str_result := patient_text_refusal(
        last_name, first_name, middle_name, allergies, family_history, risk_factors, notes,
        substance_used, past_medical_history, addr_number_street, addr_apt_number, addr_city,
        addr_state_province, addr_postal_code, ssn, e_mail, spouse_name, contact_name,
        next_of_kin, p_height, pharmacy_name, home_phone, work_phone, contact_phone, obs_g,
        obs_p, obs_a, obs_note);
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    IF coalesce(btrim(last_name), '') = '' OR coalesce(btrim(first_name), '') = '' THEN
        str_result := 'The last name and the first name are required.';
        RETURN;
    END IF;
    IF dob IS NULL THEN
        str_result := 'The date of birth is required.';
        RETURN;
    END IF;
    UPDATE table_patients t SET
        last_name = btrim(last_name), first_name = btrim(first_name),
        middle_name = coalesce(middle_name, ''), dob = dob::date, sex = sex,
        marital_status = coalesce(marital_status, 0), allergies = coalesce(allergies, ''),
        family_history = coalesce(family_history, ''), risk_factors = coalesce(risk_factors, ''),
        notes = coalesce(notes, ''), home_phone = home_phone, work_phone = work_phone,
        contact_phone = contact_phone, substance_used = coalesce(substance_used, ''),
        addr_number_street = coalesce(addr_number_street, ''),
        addr_apt_number = coalesce(addr_apt_number, ''), addr_city = coalesce(addr_city, ''),
        addr_state_province = coalesce(addr_state_province, ''),
        addr_postal_code = coalesce(addr_postal_code, ''),
        past_medical_history = coalesce(past_medical_history, ''), ssn = coalesce(ssn, ''),
        salutation = coalesce(salutation, -1), pharmacy_id = pharmacy_id_of(pharmacy_name),
        ethnicity_code = coalesce(ethnicity_code, 0), e_mail = coalesce(e_mail, ''),
        spouse_name = coalesce(spouse_name, ''), contact_name = coalesce(contact_name, ''),
        next_of_kin = coalesce(next_of_kin, ''), p_height = coalesce(p_height, '')
    WHERE t.patient_id = patient_id;
    -- Only a female patient's fields are shown and sent filled; a record of another sex
    -- leaves an earlier obstetrical history as it was.
    IF sex = 1 THEN
        INSERT INTO table_patient_obstetrical AS o (patient_id, g, p, a, note)
        VALUES (patient_id, obstetrical_count(obs_g), obstetrical_count(obs_p),
                obstetrical_count(obs_a), coalesce(obs_note, ''))
        ON CONFLICT ON CONSTRAINT table_patient_obstetrical_pkey DO UPDATE
            SET g = excluded.g, p = excluded.p, a = excluded.a, note = excluded.note;
    END IF;
    str_result := '';
END
$$;

-- Insurance: the texts checked first, the company name quoted as an excerpt.

CREATE FUNCTION insurance_text_refusal(ins_number text, company_name text, exp_date text,
                                       co_pay text, per_cent text, insured_name text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT coalesce(too_long(ins_number, 50, 'insurance number'),
                    too_long(company_name, 100, 'insurance company name'),
                    too_long(exp_date, 10, 'expiry date'), too_long(co_pay, 20, 'co-pay'),
                    too_long(per_cent, 10, 'per cent'), too_long(insured_name, 100, 'insured''s name'))
$$;

CREATE OR REPLACE FUNCTION sp_patient_add_insurance_info(
    patient_id integer, ins_number text, insurance_company_name text, ins_default integer,
    ins_exp_date text, ins_co_pay text, insured_name text,
    patient_relationship_to_insured integer, ins_per_cent text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    company integer;
BEGIN
    str_result := insurance_text_refusal(ins_number, insurance_company_name, ins_exp_date,
                                         ins_co_pay, ins_per_cent, insured_name);
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    company := insurance_company_id_of(insurance_company_name);
    IF company IS NULL THEN
        str_result := format('The insurance company "%s" is not in the list.',
                             input_excerpt(btrim(coalesce(insurance_company_name, ''))));
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM table_patient_insurance i
               WHERE i.patient_id = patient_id AND i.insurance_company_id = company
                 AND i.insurance_number = coalesce(btrim(ins_number), '')) THEN
        str_result := 'The patient has this insurance number with this company already.';
        RETURN;
    END IF;
    IF ins_default = 1 THEN
        UPDATE table_patient_insurance i SET default_comp = 0 WHERE i.patient_id = patient_id;
    END IF;
    INSERT INTO table_patient_insurance (patient_id, insurance_company_id, insurance_number,
                                         exp_date, co_pay, percent, default_comp, insured_name,
                                         patient_relationship_to_insured)
    VALUES (patient_id, company, coalesce(btrim(ins_number), ''), coalesce(ins_exp_date, ''),
            coalesce(ins_co_pay, ''), coalesce(ins_per_cent, ''), coalesce(ins_default, 0),
            coalesce(insured_name, ''), coalesce(patient_relationship_to_insured, 0));
    str_result := '';
END
$$;

CREATE OR REPLACE FUNCTION sp_patient_update_insurance_info(
    patient_id integer, ins_number text, old_ins_number text, _name text,
    old_ins_co_id integer, ins_default integer, ins_exp_date text, ins_co_pay text,
    insured_name text, patient_relationship_to_insured integer, ins_per_cent text,
    OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    company integer;
BEGIN
    str_result := coalesce(insurance_text_refusal(ins_number, _name, ins_exp_date, ins_co_pay,
                                                  ins_per_cent, insured_name),
                           too_long(old_ins_number, 50, 'insurance number'));
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    company := insurance_company_id_of(_name);
    IF company IS NULL THEN
        str_result := format('The insurance company "%s" is not in the list.',
                             input_excerpt(btrim(coalesce(_name, ''))));
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM table_patient_insurance i
                   WHERE i.patient_id = patient_id AND i.insurance_company_id = old_ins_co_id
                     AND i.insurance_number = coalesce(old_ins_number, '')) THEN
        str_result := 'The insurance information was not found.';
        RETURN;
    END IF;
    IF (company, coalesce(btrim(ins_number), '')) <> (old_ins_co_id, coalesce(old_ins_number, ''))
       AND EXISTS (SELECT 1 FROM table_patient_insurance i
                   WHERE i.patient_id = patient_id AND i.insurance_company_id = company
                     AND i.insurance_number = coalesce(btrim(ins_number), '')) THEN
        str_result := 'The patient has this insurance number with this company already.';
        RETURN;
    END IF;
    IF ins_default = 1 THEN
        UPDATE table_patient_insurance i SET default_comp = 0 WHERE i.patient_id = patient_id;
    END IF;
    UPDATE table_patient_insurance i
    SET insurance_company_id = company, insurance_number = coalesce(btrim(ins_number), ''),
        exp_date = coalesce(ins_exp_date, ''), co_pay = coalesce(ins_co_pay, ''),
        percent = coalesce(ins_per_cent, ''), default_comp = coalesce(ins_default, 0),
        insured_name = coalesce(insured_name, ''),
        patient_relationship_to_insured = coalesce(patient_relationship_to_insured, 0)
    WHERE i.patient_id = patient_id AND i.insurance_company_id = old_ins_co_id
      AND i.insurance_number = coalesce(old_ins_number, '');
    str_result := '';
END
$$;

-- Notes and vitals: texts checked first; a row id gives one answer whether the row is
-- missing or belongs to a patient the caller cannot see, and never names the patient.

CREATE OR REPLACE FUNCTION sp_progress_notes_save(patient_id integer, text_note text,
                                                  format_info text, for_transcription integer,
                                                  text_transcription text,
                                                  OUT pn_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
BEGIN
    str_result := coalesce(too_long(text_note, 200000, 'note'),
                           too_long(format_info, 1000, 'note''s format'),
                           too_long(text_transcription, 200000, 'transcription'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    INSERT INTO table_progress_notes (patient_id, user_id, text_note, format_info,
                                      has_transcription, text_transcription)
    VALUES (patient_id, (SELECT v.user_id FROM session_viewer() v), coalesce(text_note, ''),
            coalesce(format_info, ''), CASE WHEN for_transcription = 1 THEN 1 ELSE 0 END,
            CASE WHEN for_transcription = 1 THEN coalesce(text_transcription, '') ELSE '' END)
    RETURNING table_progress_notes.pn_id INTO pn_id;
END
$$;

CREATE OR REPLACE FUNCTION sp_progress_notes_save_image(pn_id integer, image_note bytea)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    note table_progress_notes;
BEGIN
    SELECT * INTO note FROM table_progress_notes n
    WHERE n.pn_id = sp_progress_notes_save_image.pn_id;
    IF NOT FOUND OR NOT check_patient_access(note.patient_id) THEN
        RAISE EXCEPTION 'The progress note was not found.';
    END IF;
    IF note.user_id IS DISTINCT FROM (SELECT v.user_id FROM session_viewer() v) THEN
        RAISE EXCEPTION 'permission denied for progress note'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    UPDATE table_progress_notes n SET image_note = sp_progress_notes_save_image.image_note
    WHERE n.pn_id = sp_progress_notes_save_image.pn_id;
END
$$;

CREATE OR REPLACE FUNCTION sp_vitals_save_vital(vital_number integer, patient_id integer,
                                                user_in text, str_value text,
                                                OUT vital_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
DECLARE
    kind text := vital_table(vital_number);
BEGIN
    str_result := coalesce(too_long(str_value, 200, 'vital''s value'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF kind IS NULL THEN
        str_result := 'Unknown vital.';
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    EXECUTE format('INSERT INTO %I (patient_id, user_id, str_value) VALUES ($1, $2, $3) '
                   'RETURNING vital_id', kind)
    INTO vital_id
    USING patient_id, (SELECT v.user_id FROM session_viewer() v), coalesce(str_value, '');
END
$$;

CREATE OR REPLACE FUNCTION sp_vitals_save_vital_ink(vital_number integer, vital_id integer,
                                                    image_value bytea)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    kind text := vital_table(vital_number);
    owner_id integer;
    the_patient_id integer;
BEGIN
    IF kind IS NULL THEN
        RAISE EXCEPTION 'Unknown vital.';
    END IF;
    EXECUTE format('SELECT user_id, patient_id FROM %I WHERE vital_id = $1', kind)
    INTO owner_id, the_patient_id USING vital_id;
    IF the_patient_id IS NULL OR NOT check_patient_access(the_patient_id) THEN
        RAISE EXCEPTION 'The vital was not found.';
    END IF;
    IF owner_id IS DISTINCT FROM (SELECT v.user_id FROM session_viewer() v) THEN
        RAISE EXCEPTION 'permission denied for vital' USING ERRCODE = 'insufficient_privilege';
    END IF;
    EXECUTE format('UPDATE %I SET image_value = $1 WHERE vital_id = $2', kind)
    USING image_value, vital_id;
END
$$;

-- The audit log keeps the first 10000 characters of a text; a row is never refused, so a
-- failure can always be recorded.
CREATE OR REPLACE FUNCTION sp_logs_save(patient_file_id text, category integer, log_info text)
    RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
    INSERT INTO table_logs (log_date_time, login_name, category, log_info, patient_file_id)
    VALUES (localtimestamp(3), session_user, sp_logs_save.category,
            left(coalesce(sp_logs_save.log_info, ''), 10000),
            left(coalesce(sp_logs_save.patient_file_id, ''), 50))
$$;
