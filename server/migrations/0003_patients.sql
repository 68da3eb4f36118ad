-- Patients: the code lists, the pharmacy and insurance-company lists the dialogs read, the
-- patient record with its obstetrical history, insurance and sharing, and the procedures
-- that read and write them.
--
-- Who sees a patient is decided here, from session_user, never by the client: office staff
-- see every patient; a doctor sees a patient when they are its primary doctor, when it is
-- shared with them, or when its file is open to all doctors. A procedure given the id of a
-- patient the caller may not see fails with "permission denied" and returns nothing of it.

-- Code lists. A code is the position in its list, so the codes run from 0 without gaps.
CREATE TABLE table_sex_codes (
    sex integer PRIMARY KEY,
    sex_name text NOT NULL
);
INSERT INTO table_sex_codes VALUES (0, 'M'), (1, 'F'), (2, 'NM'), (3, 'NF');

CREATE TABLE table_marital_status_codes (
    marital_status integer PRIMARY KEY,
    marital_status_name text NOT NULL
);
INSERT INTO table_marital_status_codes VALUES
    (0, 'S'), (1, 'M'), (2, 'CL'), (3, 'Sep'), (4, 'D'), (5, 'W');

CREATE TABLE table_ethnicity_codes (
    ethnicity_code integer PRIMARY KEY,
    ethnicity_name text NOT NULL
);
INSERT INTO table_ethnicity_codes VALUES
    (0, 'Other'), (1, 'African American'), (2, 'Asian'), (3, 'Caucasian'), (4, 'East Indian'),
    (5, 'Hispanic/Latino'), (6, 'Middle Eastern'), (7, 'Native American'),
    (8, 'Pacific Islander'), (9, 'Inter racial');

-- The two address lists patients point to; their editing procedures come with their window.
-- Names are unique without regard to case, as the dialogs pick them by name.
CREATE TABLE table_pharmacies (
    _id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    _name text NOT NULL CHECK (btrim(_name) <> ''),
    _phone text NOT NULL DEFAULT '',
    _e_mail text NOT NULL DEFAULT '',
    _addr text NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX table_pharmacies_name ON table_pharmacies (lower(_name));

CREATE TABLE table_ins_companies (
    _id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    _name text NOT NULL CHECK (btrim(_name) <> ''),
    _phone text NOT NULL DEFAULT '',
    _e_mail text NOT NULL DEFAULT '',
    _addr text NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX table_ins_companies_name ON table_ins_companies (lower(_name));

-- The chart number users see: six digits or more, given once and never changed.
CREATE SEQUENCE table_patients_file_number;

CREATE TABLE table_patients (
    patient_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    file_id text NOT NULL UNIQUE,
    last_name text NOT NULL CHECK (btrim(last_name) <> ''),
    first_name text NOT NULL CHECK (btrim(first_name) <> ''),
    middle_name text NOT NULL DEFAULT '',
    dob date NOT NULL,
    sex integer NOT NULL REFERENCES table_sex_codes,
    marital_status integer NOT NULL DEFAULT 0 REFERENCES table_marital_status_codes,
    allergies text NOT NULL DEFAULT '',
    family_history text NOT NULL DEFAULT '',
    risk_factors text NOT NULL DEFAULT '',
    notes text NOT NULL DEFAULT '',
    -- Null when the field was left untouched.
    home_phone text,
    work_phone text,
    contact_phone text,
    substance_used text NOT NULL DEFAULT '',
    owner_user_id integer NOT NULL REFERENCES table_users,
    medicines text NOT NULL DEFAULT '',
    open_file integer NOT NULL DEFAULT 0 CHECK (open_file IN (0, 1)),
    addr_number_street text NOT NULL DEFAULT '',
    addr_apt_number text NOT NULL DEFAULT '',
    addr_city text NOT NULL DEFAULT '',
    addr_state_province text NOT NULL DEFAULT '',
    addr_postal_code text NOT NULL DEFAULT '',
    past_medical_history text NOT NULL DEFAULT '',
    ssn text NOT NULL DEFAULT '',
    salutation integer NOT NULL DEFAULT -1,
    pharmacy_id integer REFERENCES table_pharmacies,
    ethnicity_code integer NOT NULL DEFAULT 0 REFERENCES table_ethnicity_codes,
    e_mail text NOT NULL DEFAULT '',
    spouse_name text NOT NULL DEFAULT '',
    contact_name text NOT NULL DEFAULT '',
    next_of_kin text NOT NULL DEFAULT '',
    p_height text NOT NULL DEFAULT ''
);
-- Lookups ignore case; "C" ordering on the folded names lets a prefix or a range use the
-- index whatever the value.
CREATE INDEX table_patients_last_name ON table_patients ((lower(last_name) COLLATE "C"), lower(first_name));
CREATE INDEX table_patients_first_name ON table_patients (lower(first_name));
CREATE INDEX table_patients_dob ON table_patients (dob);
CREATE INDEX table_patients_owner ON table_patients (owner_user_id);
CREATE INDEX table_patients_open ON table_patients (patient_id) WHERE open_file = 1;

-- Gravida, para, abortus and a note; read and written for female patients only.
CREATE TABLE table_patient_obstetrical (
    patient_id integer PRIMARY KEY REFERENCES table_patients ON DELETE CASCADE,
    g smallint CHECK (g BETWEEN 0 AND 99),
    p smallint CHECK (p BETWEEN 0 AND 99),
    a smallint CHECK (a BETWEEN 0 AND 99),
    note text NOT NULL DEFAULT ''
);

CREATE TABLE table_patient_insurance (
    patient_id integer NOT NULL REFERENCES table_patients ON DELETE CASCADE,
    insurance_company_id integer NOT NULL REFERENCES table_ins_companies,
    insurance_number text NOT NULL,
    exp_date text NOT NULL DEFAULT '',
    co_pay text NOT NULL DEFAULT '',
    percent text NOT NULL DEFAULT '',
    default_comp integer NOT NULL DEFAULT 0,
    insured_name text NOT NULL DEFAULT '',
    patient_relationship_to_insured integer NOT NULL DEFAULT 0,
    PRIMARY KEY (patient_id, insurance_company_id, insurance_number)
);
CREATE INDEX table_patient_insurance_company ON table_patient_insurance (insurance_company_id);

-- Doctors other than the primary one who may see the patient.
CREATE TABLE table_patient_sharing (
    patient_id integer NOT NULL REFERENCES table_patients ON DELETE CASCADE,
    doctor_id integer NOT NULL REFERENCES table_users,
    PRIMARY KEY (patient_id, doctor_id)
);
CREATE INDEX table_patient_sharing_doctor ON table_patient_sharing (doctor_id, patient_id);

-- The connected user as the patient procedures see them: their id and whether they see
-- every patient (office staff). A login without a user row gets nulls and sees nothing.
CREATE FUNCTION session_viewer(OUT user_id integer, OUT sees_all boolean)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT u.user_id, u.user_type = 4 FROM table_users u WHERE u.login_name = session_user $$;

-- True when the connected user may see the patient; null when there is no such patient.
CREATE FUNCTION patient_visible(the_patient_id integer) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT v.user_id IS NOT NULL
           AND (v.sees_all OR p.owner_user_id = v.user_id OR p.open_file = 1
                OR EXISTS (SELECT 1 FROM table_patient_sharing s
                           WHERE s.patient_id = p.patient_id AND s.doctor_id = v.user_id))
    FROM table_patients p, session_viewer() v
    WHERE p.patient_id = the_patient_id
$$;

-- Every procedure that is given a patient id starts here: false when there is no such
-- patient; a patient the caller may not see is refused as the server refuses any right.
CREATE FUNCTION check_patient_access(the_patient_id integer) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    visible boolean := patient_visible(the_patient_id);
BEGIN
    IF visible IS NULL THEN
        RETURN false;
    END IF;
    IF NOT visible THEN
        RAISE EXCEPTION 'permission denied for patient %', the_patient_id
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN true;
END
$$;

-- A pharmacy or insurance company chosen by name: its key, null for an empty name.
-- A name not in the list is refused rather than dropped.
CREATE FUNCTION pharmacy_id_of(name text) RETURNS integer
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
        RAISE EXCEPTION 'The pharmacy "%" is not in the pharmacy list.', btrim(name);
    END IF;
    RETURN key;
END
$$;

CREATE FUNCTION insurance_company_id_of(name text) RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT c._id FROM table_ins_companies c WHERE lower(c._name) = lower(btrim(name)) $$;

-- Two-digit obstetrical counts arrive as the masked text of their fields.
CREATE FUNCTION obstetrical_count(value text) RETURNS smallint
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF coalesce(btrim(value, ' _'), '') = '' THEN
        RETURN NULL;
    END IF;
    IF btrim(value, ' _') !~ '^[0-9]{1,2}$' THEN
        RAISE EXCEPTION 'Invalid obstetrical history value "%".', value;
    END IF;
    RETURN btrim(value, ' _')::smallint;
END
$$;

-- Why a user cannot be the primary doctor, or null when they can.
CREATE FUNCTION primary_doctor_refusal(doctor_id integer) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM table_users u
                                 WHERE u.user_id = doctor_id AND u.user_type = 2)
                THEN 'The primary doctor must be a member of the Medical Staff.' END
$$;

-- Lists the dialogs fill their drop-downs from.

CREATE FUNCTION sp_general_select_ethnicity_list()
    RETURNS TABLE (ethnicity_code integer, ethnicity_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT e.ethnicity_code, e.ethnicity_name FROM table_ethnicity_codes e ORDER BY 1 $$;
GRANT EXECUTE ON FUNCTION sp_general_select_ethnicity_list() TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_general_get_ethnicity_code()
    RETURNS TABLE (ethnicity_code integer, ethnicity_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT e.ethnicity_code, e.ethnicity_name FROM table_ethnicity_codes e ORDER BY 1 $$;
GRANT EXECUTE ON FUNCTION sp_general_get_ethnicity_code() TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_general_get_marital_status_code()
    RETURNS TABLE (marital_status integer, marital_status_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT m.marital_status, m.marital_status_name FROM table_marital_status_codes m ORDER BY 1 $$;
GRANT EXECUTE ON FUNCTION sp_general_get_marital_status_code() TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_pharmacy_select_name_list() RETURNS TABLE (_id integer, _name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT ph._id, ph._name FROM table_pharmacies ph ORDER BY lower(ph._name) $$;
GRANT EXECUTE ON FUNCTION sp_pharmacy_select_name_list() TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_insurance_comp_select_name() RETURNS TABLE (_id integer, _name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT c._id, c._name FROM table_ins_companies c ORDER BY lower(c._name) $$;
GRANT EXECUTE ON FUNCTION sp_insurance_comp_select_name() TO quillchart_medical, quillchart_office;

-- Users of one kind (0: every user), by name.
CREATE FUNCTION sp_user_get_list_by_user_type(user_type integer)
    RETURNS TABLE (user_id integer, login_name text, last_name text, first_name text,
                   middle_name text, user_type_code integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT u.user_id, u.login_name, u.last_name, u.first_name, u.middle_name, u.user_type
    FROM table_users u
    WHERE sp_user_get_list_by_user_type.user_type = 0
       OR u.user_type = sp_user_get_list_by_user_type.user_type
    ORDER BY lower(u.last_name), lower(u.first_name), u.login_name
$$;
GRANT EXECUTE ON FUNCTION sp_user_get_list_by_user_type(integer) TO quillchart_medical, quillchart_office;

-- The doctors a patient can be shared with: every doctor but the primary one.
CREATE FUNCTION sp_user_get_doctor_list_to_share(primary_doctor_id integer)
    RETURNS TABLE (user_id integer, last_name text, first_name text, middle_name text,
                   login_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT u.user_id, u.last_name, u.first_name, u.middle_name, u.login_name
    FROM table_users u
    WHERE u.user_type = 2 AND u.user_id IS DISTINCT FROM primary_doctor_id
    ORDER BY lower(u.last_name), lower(u.first_name), u.login_name
$$;
GRANT EXECUTE ON FUNCTION sp_user_get_doctor_list_to_share(integer) TO quillchart_medical, quillchart_office;

-- The patient record.

-- How many patients share this last name, first name and date of birth, whoever may see
-- them: blanks around the names and case do not count.
CREATE FUNCTION sp_patient_check_if_exists(last_name text, first_name text, dob timestamp,
                                           OUT patient_exists integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT count(*)::integer
    FROM table_patients p
    WHERE lower(p.last_name) COLLATE "C" = lower(btrim(sp_patient_check_if_exists.last_name))
      AND lower(p.first_name) = lower(btrim(sp_patient_check_if_exists.first_name))
      AND p.dob = sp_patient_check_if_exists.dob::date
$$;
GRANT EXECUTE ON FUNCTION sp_patient_check_if_exists(text, text, timestamp)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_add(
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
GRANT EXECUTE ON FUNCTION sp_patient_add(text, text, text, timestamp, integer, text, text, text,
                                         text, text, integer, text, text, text, text, text, text,
                                         text, integer, text, text, text, text, integer, text,
                                         text, text, text, text, text, text, text, text, integer)
    TO quillchart_medical, quillchart_office;

-- The primary doctor is changed apart (sp_patient_update_primary_doctor), so that its right
-- can be given on its own.
CREATE FUNCTION sp_patient_update(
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
GRANT EXECUTE ON FUNCTION sp_patient_update(integer, text, text, text, integer, integer, text,
                                            text, text, text, text, text, text, text, text, text,
                                            text, text, integer, text, text, text, text, text,
                                            integer, text, timestamp, text, text, text, text,
                                            text, text, text)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_update_primary_doctor(patient_id integer, owner_user_id integer,
                                                 OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF NOT check_patient_access(patient_id) THEN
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
GRANT EXECUTE ON FUNCTION sp_patient_update_primary_doctor(integer, integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_del(patient_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    DELETE FROM table_patients t WHERE t.patient_id = patient_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_del(integer) TO quillchart_medical, quillchart_office;

-- The rows of the patient lists, and of the patients found by name.
CREATE TYPE patient_list_row AS (
    patient_id integer, file_id text, last_name text, first_name text, middle_name text,
    dob date, sex integer, home_phone text, owner_user_id integer, open_file integer
);

-- Visible patients by one criterion: 1 a last-name prefix, 2 a date of birth, 3 a file id,
-- 4 a whole name (an empty part matches any). Each branch is its own statement so that each
-- keeps an index plan.
CREATE FUNCTION visible_patients(criterion integer, name_1 text, name_2 text, born date)
    RETURNS SETOF patient_list_row
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    viewer record;
    last_text text := lower(coalesce(btrim(name_1), ''));
    first_text text := lower(coalesce(btrim(name_2), ''));
BEGIN
    SELECT * INTO viewer FROM session_viewer();
    IF viewer.user_id IS NULL THEN
        RETURN;
    END IF;
    IF criterion = 1 THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE lower(p.last_name) COLLATE "C" >= last_text
          AND lower(p.last_name) COLLATE "C" < last_text || chr(1114111)
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
        ORDER BY lower(p.last_name) COLLATE "C", lower(p.first_name), p.dob, p.patient_id;
    ELSIF criterion = 2 THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE p.dob = born
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
        ORDER BY lower(p.last_name) COLLATE "C", lower(p.first_name), p.patient_id;
    ELSIF criterion = 3 THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE p.file_id = btrim(name_1)
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id));
    ELSIF criterion = 4 AND last_text <> '' AND first_text <> '' THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE lower(p.last_name) COLLATE "C" = last_text AND lower(p.first_name) = first_text
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
        ORDER BY p.dob, p.patient_id;
    ELSIF criterion = 4 AND last_text <> '' THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE lower(p.last_name) COLLATE "C" = last_text
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
        ORDER BY lower(p.first_name), p.dob, p.patient_id;
    ELSIF criterion = 4 AND first_text <> '' THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               p.home_phone, p.owner_user_id, p.open_file
        FROM table_patients p
        WHERE lower(p.first_name) = first_text
          AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
               OR EXISTS (SELECT 1 FROM table_patient_sharing s
                          WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
        ORDER BY lower(p.last_name) COLLATE "C", p.dob, p.patient_id;
    END IF;
END
$$;

-- The patient lists of the Patients tab. list_kind is 0 from the programs; other values are
-- kept for lists to come and list the same.
CREATE FUNCTION sp_patient_select_list_by_last_name(last_name text, list_kind integer)
    RETURNS SETOF patient_list_row
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT * FROM visible_patients(1, $1, NULL, NULL) $$;
GRANT EXECUTE ON FUNCTION sp_patient_select_list_by_last_name(text, integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_select_list_by_dob(dob date, list_kind integer)
    RETURNS SETOF patient_list_row
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT * FROM visible_patients(2, NULL, NULL, $1) $$;
GRANT EXECUTE ON FUNCTION sp_patient_select_list_by_dob(date, integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_select_list_by_patient_file_id(file_id text, list_kind integer)
    RETURNS SETOF patient_list_row
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT * FROM visible_patients(3, $1, NULL, NULL) $$;
GRANT EXECUTE ON FUNCTION sp_patient_select_list_by_patient_file_id(text, integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_get_detail_by_patient_id(the_patient_id integer)
    RETURNS TABLE (patient_id integer, file_id text, last_name text, first_name text,
                   middle_name text, dob date, sex integer, sex_name text,
                   marital_status integer, marital_status_name text, allergies text,
                   family_history text, risk_factors text, notes text, home_phone text,
                   work_phone text, contact_phone text, substance_used text,
                   owner_user_id integer, first_name_1 text, last_name_1 text, medicines text,
                   open_file integer, addr_number_street text, addr_apt_number text,
                   addr_city text, addr_state_province text, addr_postal_code text,
                   past_medical_history text, ssn text, salutation integer, pharmacy_id integer,
                   pharmacy_name text, ethnicity_code integer, ethnicity_name text, e_mail text,
                   spouse_name text, contact_name text, next_of_kin text, p_height text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT p.patient_id, p.file_id, p.last_name, p.first_name, p.middle_name, p.dob, p.sex,
               sc.sex_name, p.marital_status, mc.marital_status_name, p.allergies,
               p.family_history, p.risk_factors, p.notes, p.home_phone, p.work_phone,
               p.contact_phone, p.substance_used, p.owner_user_id, d.first_name, d.last_name,
               p.medicines, p.open_file, p.addr_number_street, p.addr_apt_number, p.addr_city,
               p.addr_state_province, p.addr_postal_code, p.past_medical_history, p.ssn,
               p.salutation, p.pharmacy_id, coalesce(ph._name, ''), p.ethnicity_code,
               ec.ethnicity_name, p.e_mail, p.spouse_name, p.contact_name, p.next_of_kin,
               p.p_height
        FROM table_patients p
        JOIN table_users d ON d.user_id = p.owner_user_id
        JOIN table_sex_codes sc ON sc.sex = p.sex
        JOIN table_marital_status_codes mc ON mc.marital_status = p.marital_status
        JOIN table_ethnicity_codes ec ON ec.ethnicity_code = p.ethnicity_code
        LEFT JOIN table_pharmacies ph ON ph._id = p.pharmacy_id
        WHERE p.patient_id = the_patient_id;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_get_detail_by_patient_id(integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_get_obstetrical_info_by_patient_id(the_patient_id integer)
    RETURNS TABLE (g text, p text, a text, note text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT coalesce(o.g::text, ''), coalesce(o.p::text, ''), coalesce(o.a::text, ''), o.note
        FROM table_patient_obstetrical o
        WHERE o.patient_id = the_patient_id;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_get_obstetrical_info_by_patient_id(integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_get_basic_info(the_patient_id integer)
    RETURNS TABLE (patient_id integer, last_name text, first_name text, middle_name text,
                   file_id text, dob date)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT p.patient_id, p.last_name, p.first_name, p.middle_name, p.file_id, p.dob
        FROM table_patients p WHERE p.patient_id = the_patient_id;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_get_basic_info(integer) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_select_detail_to_schedule(the_patient_id integer)
    RETURNS TABLE (patient_id integer, last_name text, first_name text, middle_name text,
                   dob date, addr_number_street text, addr_apt_number text, addr_city text,
                   addr_state_province text, addr_postal_code text, home_phone text,
                   work_phone text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT p.patient_id, p.last_name, p.first_name, p.middle_name, p.dob,
               p.addr_number_street, p.addr_apt_number, p.addr_city, p.addr_state_province,
               p.addr_postal_code, p.home_phone, p.work_phone
        FROM table_patients p WHERE p.patient_id = the_patient_id;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_select_detail_to_schedule(integer)
    TO quillchart_medical, quillchart_office;

-- 1 when the patient exists and the caller may see it, 0 when there is no such patient.
CREATE FUNCTION sp_patient_check_if_exists_by_id(patient_id integer, OUT patient_found integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    patient_found := CASE WHEN check_patient_access(patient_id) THEN 1 ELSE 0 END;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_check_if_exists_by_id(integer)
    TO quillchart_medical, quillchart_office;

-- The visible patients of this name; an empty part matches any. Case and blanks around the
-- names do not count.
CREATE FUNCTION sp_patient_get_detail_by_name(last_name text, first_name text)
    RETURNS SETOF patient_list_row
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT * FROM visible_patients(4, $1, $2, NULL) $$;
GRANT EXECUTE ON FUNCTION sp_patient_get_detail_by_name(text, text)
    TO quillchart_medical, quillchart_office;

-- How many patients of this name exist, visible or not: tells "not yours" from "none".
CREATE FUNCTION sp_patient_find_by_name(last_name text, first_name text,
                                        OUT patient_count integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    last_text text := lower(coalesce(btrim(last_name), ''));
    first_text text := lower(coalesce(btrim(first_name), ''));
BEGIN
    IF last_text <> '' AND first_text <> '' THEN
        SELECT count(*) INTO patient_count FROM table_patients p
        WHERE lower(p.last_name) COLLATE "C" = last_text AND lower(p.first_name) = first_text;
    ELSIF last_text <> '' THEN
        SELECT count(*) INTO patient_count FROM table_patients p
        WHERE lower(p.last_name) COLLATE "C" = last_text;
    ELSIF first_text <> '' THEN
        SELECT count(*) INTO patient_count FROM table_patients p
        WHERE lower(p.first_name) = first_text;
    ELSE
        patient_count := 0;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_find_by_name(text, text) TO quillchart_medical, quillchart_office;

-- Insurance. Rows are keyed by company and policy number; the primary company comes first.

CREATE FUNCTION sp_patient_select_insurance_info(the_patient_id integer)
    RETURNS TABLE (_name text, insurance_number text, exp_date text, co_pay text,
                   percent text, default_comp integer, patient_relationship_to_insured integer,
                   insured_name text, insurance_company_id integer, patient_id integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT c._name, i.insurance_number, i.exp_date, i.co_pay, i.percent, i.default_comp,
               i.patient_relationship_to_insured, i.insured_name, i.insurance_company_id,
               i.patient_id
        FROM table_patient_insurance i
        JOIN table_ins_companies c ON c._id = i.insurance_company_id
        WHERE i.patient_id = the_patient_id
        ORDER BY i.default_comp DESC, lower(c._name), i.insurance_number;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_select_insurance_info(integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_get_insurance_information_by_patient_id(the_patient_id integer)
    RETURNS TABLE (_name text, insurance_number text, exp_date text, co_pay text,
                   percent text, default_comp integer, patient_relationship_to_insured integer,
                   insured_name text, insurance_company_id integer, patient_id integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT * FROM sp_patient_select_insurance_info($1) $$;
GRANT EXECUTE ON FUNCTION sp_patient_get_insurance_information_by_patient_id(integer)
    TO quillchart_medical, quillchart_office;

-- Making one company the primary one takes the mark from the others.
CREATE FUNCTION sp_patient_add_insurance_info(
    patient_id integer, ins_number text, insurance_company_name text, ins_default integer,
    ins_exp_date text, ins_co_pay text, insured_name text,
    patient_relationship_to_insured integer, ins_per_cent text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    company integer := insurance_company_id_of(insurance_company_name);
BEGIN
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    IF company IS NULL THEN
        str_result := format('The insurance company "%s" is not in the list.',
                             btrim(coalesce(insurance_company_name, '')));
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
GRANT EXECUTE ON FUNCTION sp_patient_add_insurance_info(integer, text, text, integer, text, text,
                                                        text, integer, text)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_update_insurance_info(
    patient_id integer, ins_number text, old_ins_number text, _name text,
    old_ins_co_id integer, ins_default integer, ins_exp_date text, ins_co_pay text,
    insured_name text, patient_relationship_to_insured integer, ins_per_cent text,
    OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    company integer := insurance_company_id_of(_name);
BEGIN
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    IF company IS NULL THEN
        str_result := format('The insurance company "%s" is not in the list.',
                             btrim(coalesce(_name, '')));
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
GRANT EXECUTE ON FUNCTION sp_patient_update_insurance_info(integer, text, text, text, integer,
                                                           integer, text, text, text, integer,
                                                           text)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_del_insurance_info(patient_id integer, insurance_company_id integer,
                                              ins_number text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    DELETE FROM table_patient_insurance i
    WHERE i.patient_id = patient_id AND i.insurance_company_id = insurance_company_id
      AND i.insurance_number = coalesce(ins_number, '');
    IF NOT FOUND THEN
        str_result := 'The insurance information was not found.';
        RETURN;
    END IF;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_del_insurance_info(integer, integer, text)
    TO quillchart_medical, quillchart_office;

-- Sharing and the open file.

CREATE FUNCTION sp_patient_get_doctor_sharing_list(the_patient_id integer)
    RETURNS TABLE (doctor_id integer, last_name text, first_name text, middle_name text,
                   login_name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT u.user_id, u.last_name, u.first_name, u.middle_name, u.login_name
        FROM table_patient_sharing s
        JOIN table_users u ON u.user_id = s.doctor_id
        WHERE s.patient_id = the_patient_id
        ORDER BY lower(u.last_name), lower(u.first_name), u.login_name;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_get_doctor_sharing_list(integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_add_user_to_sharing_list(patient_id integer, user_id integer,
                                                    OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF NOT check_patient_access(patient_id) THEN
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
GRANT EXECUTE ON FUNCTION sp_patient_add_user_to_sharing_list(integer, integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_del_user_from_sharing_list(patient_id integer, doctor_id integer,
                                                      OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    DELETE FROM table_patient_sharing s WHERE s.patient_id = patient_id AND s.doctor_id = doctor_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_del_user_from_sharing_list(integer, integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION set_open_file(the_patient_id integer, open integer) RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF NOT check_patient_access(the_patient_id) THEN
        RETURN 'Patient not found.';
    END IF;
    UPDATE table_patients t SET open_file = open WHERE t.patient_id = the_patient_id;
    RETURN '';
END
$$;

CREATE FUNCTION sp_patient_set_open_file(patient_id integer, OUT str_result text)
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT set_open_file($1, 1) $$;
GRANT EXECUTE ON FUNCTION sp_patient_set_open_file(integer) TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_patient_set_closed_file(patient_id integer, OUT str_result text)
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT set_open_file($1, 0) $$;
GRANT EXECUTE ON FUNCTION sp_patient_set_closed_file(integer) TO quillchart_medical, quillchart_office;
