-- Prescriptions, the chart's clinical lists (allergies, medicines, problems), the diagnosis
-- history read from the bills, and the doctors' consult to-dos.
--
-- * Only medical staff read or write these, and only for patients visible to them: a hidden
--   patient gives what a missing one gives (no rows, "Patient not found.").
-- * A prescription is signed by the caller: its user and the doctor's name and DEA number
--   come from the caller's user record, whatever the client sends. Its handwriting (note
--   and signature) is set once, by the writer, in the transaction that saved it.
-- * A to-do belongs to the doctor who wrote it; the list shows the caller's own.

CREATE TABLE table_rx (
    rx_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    patient_id integer NOT NULL REFERENCES table_patients ON DELETE CASCADE,
    user_id integer NOT NULL REFERENCES table_users,
    _date timestamp(3) NOT NULL,
    doctor_name text NOT NULL DEFAULT '',
    drug_information text NOT NULL DEFAULT '',
    doctor_address text NOT NULL DEFAULT '',
    patient_address text NOT NULL DEFAULT '',
    doctor_phone text NOT NULL DEFAULT '',
    doctor_fax text NOT NULL DEFAULT '',
    patient_name text NOT NULL DEFAULT '',
    patient_dob timestamp(0),
    notes_ink integer NOT NULL DEFAULT 0 CHECK (notes_ink IN (0, 1)),
    notes_as_text text NOT NULL DEFAULT '',
    number text NOT NULL DEFAULT '',
    number_ text NOT NULL DEFAULT '',
    ac integer NOT NULL DEFAULT 0 CHECK (ac IN (0, 1)),
    pc integer NOT NULL DEFAULT 0 CHECK (pc IN (0, 1)),
    ut_dir integer NOT NULL DEFAULT 0 CHECK (ut_dir IN (0, 1)),
    duration text NOT NULL DEFAULT '',
    duration_ integer NOT NULL DEFAULT 0 CHECK (duration_ BETWEEN 0 AND 3),
    total_qty text NOT NULL DEFAULT '',
    total_ integer NOT NULL DEFAULT 1 CHECK (total_ IN (0, 1)),
    fill text NOT NULL DEFAULT '',
    _interval text NOT NULL DEFAULT '',
    refills text NOT NULL DEFAULT '0',
    include_drug_instruction integer NOT NULL DEFAULT 0 CHECK (include_drug_instruction IN (0, 1)),
    do_not_subtitute integer NOT NULL DEFAULT 0 CHECK (do_not_subtitute IN (0, 1, 2)),
    include_drug_information integer NOT NULL DEFAULT 1 CHECK (include_drug_information IN (0, 1)),
    include_dea_no integer NOT NULL DEFAULT 0 CHECK (include_dea_no IN (0, 1)),
    dea_no text NOT NULL DEFAULT '',
    status integer NOT NULL DEFAULT 0 CHECK (status IN (0, 1)),
    notes_as_image bytea,
    doctor_signature bytea,
    handwriting_set boolean NOT NULL DEFAULT false
);
CREATE INDEX table_rx_patient ON table_rx (patient_id, _date DESC, rx_id DESC);

-- The first text of a prescription over its limit, as the message; null when all fit.
CREATE FUNCTION rx_refusal(drug_information text, doctor_address text, patient_address text,
                           doctor_phone text, doctor_fax text, patient_name text,
                           notes_as_text text, number text, number_ text, duration text,
                           total_qty text, fill text, _interval text, refills text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT coalesce(
        too_long(drug_information, 4000, 'drug information'),
        too_long(doctor_address, 1000, 'doctor''s address'),
        too_long(patient_address, 1000, 'patient''s address'),
        too_long(doctor_phone, 100, 'doctor''s phone'), too_long(doctor_fax, 100, 'doctor''s fax'),
        too_long(patient_name, 300, 'patient''s name'), too_long(notes_as_text, 4000, 'note'),
        too_long(number, 10, 'dose count'), too_long(number_, 20, 'frequency'),
        too_long(duration, 10, 'duration'), too_long(total_qty, 10, 'quantity'),
        too_long(fill, 10, 'fill'), too_long(_interval, 10, 'interval'),
        too_long(refills, 10, 'refills'))
$$;

-- A new prescription of the caller for a visible patient.
CREATE FUNCTION sp_rx_save(
    patient_id integer, doctor_name text, drug_information text, doctor_address text,
    patient_address text, doctor_phone text, doctor_fax text, patient_name text,
    patient_dob timestamp, date timestamp, notes_ink integer, notes_as_text text, number text,
    number_ text, ac integer, pc integer, ut_dir integer, duration text, duration_ integer,
    total_qty text, total_ integer, fill text, _interval text, refills text,
    include_drug_instruction integer, do_not_subtitute integer, include_drug_information integer,
    include_dea_no integer, dea_no text, status integer, OUT rx_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    writer table_users;
BEGIN
    str_result := coalesce(
        rx_refusal(drug_information, doctor_address, patient_address, doctor_phone, doctor_fax,
                   patient_name, notes_as_text, number, number_, duration, total_qty, fill,
                   _interval, refills),
        too_long(doctor_name, 300, 'doctor''s name'), too_long(dea_no, 50, 'DEA number'),
        CASE WHEN $10 IS NULL THEN 'The date of the prescription is required.' END, '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    SELECT * INTO writer FROM table_users u WHERE u.login_name = session_user;
    INSERT INTO table_rx (patient_id, user_id, _date, doctor_name, drug_information,
                          doctor_address, patient_address, doctor_phone, doctor_fax,
                          patient_name, patient_dob, notes_ink, notes_as_text, number, number_,
                          ac, pc, ut_dir, duration, duration_, total_qty, total_, fill,
                          _interval, refills, include_drug_instruction, do_not_subtitute,
                          include_drug_information, include_dea_no, dea_no, status)
    VALUES (patient_id, writer.user_id, $10,
            btrim(writer.first_name || ' ' || writer.last_name),
            coalesce(drug_information, ''), coalesce(doctor_address, ''),
            coalesce(patient_address, ''), coalesce(doctor_phone, ''), coalesce(doctor_fax, ''),
            coalesce(patient_name, ''), patient_dob,
            CASE WHEN notes_ink = 1 THEN 1 ELSE 0 END,
            CASE WHEN notes_ink = 1 THEN '' ELSE coalesce(notes_as_text, '') END,
            coalesce(number, ''), coalesce(number_, ''), CASE WHEN ac = 1 THEN 1 ELSE 0 END,
            CASE WHEN pc = 1 THEN 1 ELSE 0 END, CASE WHEN ut_dir = 1 THEN 1 ELSE 0 END,
            coalesce(duration, ''),
            CASE WHEN duration_ BETWEEN 1 AND 3 THEN duration_ ELSE 0 END,
            coalesce(total_qty, ''), CASE WHEN total_ = 0 THEN 0 ELSE 1 END, coalesce(fill, ''),
            coalesce(_interval, ''), coalesce(nullif(refills, 'None'), '0'),
            CASE WHEN include_drug_instruction = 1 THEN 1 ELSE 0 END,
            CASE WHEN do_not_subtitute IN (1, 2) THEN do_not_subtitute ELSE 0 END,
            CASE WHEN include_drug_information = 1 THEN 1 ELSE 0 END,
            CASE WHEN include_dea_no = 1 THEN 1 ELSE 0 END,
            CASE WHEN include_dea_no = 1 THEN writer.dea ELSE '' END,
            CASE WHEN status = 1 THEN 1 ELSE 0 END)
    RETURNING table_rx.rx_id INTO rx_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_rx_save(integer, text, text, text, text, text, text, text, timestamp,
                                     timestamp, integer, text, text, text, integer, integer,
                                     integer, text, integer, text, integer, text, text, text,
                                     integer, integer, integer, integer, text, integer)
    TO quillchart_medical;

-- The note's handwriting and the signature of a prescription just saved; empty payloads
-- store nothing. Only its writer sets them, once.
CREATE FUNCTION sp_rx_save_ink(rx_id integer, notes_as_image bytea, doctor_signature bytea)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    rx table_rx;
BEGIN
    SELECT * INTO rx FROM table_rx r WHERE r.rx_id = rx_id;
    IF NOT FOUND OR NOT check_patient_access(rx.patient_id) THEN
        RAISE EXCEPTION 'Pescription not found.';
    END IF;
    IF rx.user_id IS DISTINCT FROM (SELECT v.user_id FROM session_viewer() v) THEN
        RAISE EXCEPTION 'permission denied for prescription' USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF rx.handwriting_set THEN
        RAISE EXCEPTION 'The prescription''s handwriting is already stored.';
    END IF;
    IF octet_length(notes_as_image) > 20000000 OR octet_length(doctor_signature) > 20000000 THEN
        RAISE EXCEPTION 'A handwriting payload may have at most 20000000 bytes.';
    END IF;
    UPDATE table_rx r
    SET notes_as_image = nullif(notes_as_image, ''::bytea),
        doctor_signature = nullif(doctor_signature, ''::bytea), handwriting_set = true
    WHERE r.rx_id = rx_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_rx_save_ink(integer, bytea, bytea) TO quillchart_medical;

-- A patient's prescriptions, newest first.
CREATE FUNCTION sp_rx_select_history(the_patient_id integer)
    RETURNS TABLE (_date timestamp(3), rx_id integer, status integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT r._date, r.rx_id, r.status FROM table_rx r
        WHERE r.patient_id = the_patient_id
        ORDER BY r._date DESC, r.rx_id DESC;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_rx_select_history(integer) TO quillchart_medical;

CREATE FUNCTION sp_rx_get_detail(the_rx_id integer)
    RETURNS TABLE (rx_id integer, patient_id integer, doctor_name text, drug_information text,
                   doctor_address text, patient_address text, doctor_phone text,
                   doctor_fax text, patient_name text, patient_dob timestamp(0),
                   _date timestamp(3), notes_ink integer, notes_as_text text, number text,
                   number_ text, ac integer, pc integer, ut_dir integer, duration text,
                   duration_ integer, total_qty text, total_ integer, fill text,
                   _interval text, refills text, include_drug_instruction integer,
                   do_not_subtitute integer, include_drug_information integer,
                   include_dea_no integer, dea_no text, status integer,
                   notes_as_image bytea, doctor_signature bytea)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    owner_patient integer := (SELECT r.patient_id FROM table_rx r WHERE r.rx_id = the_rx_id);
BEGIN
    IF owner_patient IS NOT NULL AND check_patient_access(owner_patient) THEN
        RETURN QUERY
        SELECT r.rx_id, r.patient_id, r.doctor_name, r.drug_information, r.doctor_address,
               r.patient_address, r.doctor_phone, r.doctor_fax, r.patient_name, r.patient_dob,
               r._date, r.notes_ink, r.notes_as_text, r.number, r.number_, r.ac, r.pc,
               r.ut_dir, r.duration, r.duration_, r.total_qty, r.total_, r.fill, r._interval,
               r.refills, r.include_drug_instruction, r.do_not_subtitute,
               r.include_drug_information, r.include_dea_no, r.dea_no, r.status,
               r.notes_as_image, r.doctor_signature
        FROM table_rx r WHERE r.rx_id = the_rx_id;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_rx_get_detail(integer) TO quillchart_medical;

-- Flags (1) or unflags (0) a prescription of a visible patient.
CREATE FUNCTION sp_rx_set_status(rx_id integer, new_status integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    owner_patient integer := (SELECT r.patient_id FROM table_rx r WHERE r.rx_id = rx_id);
BEGIN
    str_result := '';
    IF new_status IS NULL OR new_status NOT IN (0, 1) THEN
        str_result := 'Invalid status.';
        RETURN;
    END IF;
    IF owner_patient IS NULL OR NOT check_patient_access(owner_patient) THEN
        str_result := 'Pescription not found.';
        RETURN;
    END IF;
    UPDATE table_rx r SET status = new_status WHERE r.rx_id = rx_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_rx_set_status(integer, integer) TO quillchart_medical;

CREATE FUNCTION sp_rx_select_last_rx_date(the_patient_id integer)
    RETURNS TABLE (_date timestamp(3))
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT r._date FROM table_rx r WHERE r.patient_id = the_patient_id
        ORDER BY r._date DESC, r.rx_id DESC LIMIT 1;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_rx_select_last_rx_date(integer) TO quillchart_medical;

-- Diagnoses are the bills of the patient -------------------------------------------------

-- The diagnoses written on the patient's bills, newest first.
CREATE FUNCTION sp_dx_select_icd_info_history(the_patient_id integer)
    RETURNS TABLE (closed_at timestamp(3), icd_info text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT b.closed_at, b.icd_info FROM table_bills b
        WHERE b.patient_id = the_patient_id AND btrim(b.icd_info) <> ''
        ORDER BY b.closed_at DESC, b.bill_id DESC;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_dx_select_icd_info_history(integer) TO quillchart_medical;

CREATE FUNCTION sp_dx_show_history_by_patient(the_patient_id integer)
    RETURNS TABLE (start_time timestamp(0), bill_id integer, patient_id integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT b.start_time, b.bill_id, b.patient_id FROM table_bills b
        WHERE b.patient_id = the_patient_id
        ORDER BY b.start_time DESC, b.bill_id DESC;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_dx_show_history_by_patient(integer) TO quillchart_medical;

CREATE FUNCTION sp_dx_select_last_dx_info(the_patient_id integer)
    RETURNS TABLE (icd_info text, start_time timestamp(0))
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT b.icd_info, b.start_time FROM table_bills b
        WHERE b.patient_id = the_patient_id
        ORDER BY b.start_time DESC, b.bill_id DESC LIMIT 1;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_dx_select_last_dx_info(integer) TO quillchart_medical;

-- Clinical lists ----------------------------------------------------------------------

-- The problems list; allergies, medicines and past history are columns of the patient.
CREATE TABLE table_patient_problems (
    patient_id integer PRIMARY KEY REFERENCES table_patients ON DELETE CASCADE,
    p_problems text NOT NULL DEFAULT ''
);

CREATE FUNCTION sp_patient_select_info_to_pn(the_patient_id integer)
    RETURNS TABLE (allergies text, medicines text, p_problems text, past_medical_history text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT p.allergies, p.medicines, coalesce(pp.p_problems, ''), p.past_medical_history
        FROM table_patients p
        LEFT JOIN table_patient_problems pp ON pp.patient_id = p.patient_id
        WHERE p.patient_id = the_patient_id;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_select_info_to_pn(integer) TO quillchart_medical;

CREATE FUNCTION sp_patient_update_info_from_pn(patient_id integer, allergies text,
                                               medicines text, p_problems text,
                                               OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    str_result := coalesce(too_long(allergies, 10000, 'allergies list'),
                           too_long(medicines, 10000, 'medicines list'),
                           too_long(p_problems, 10000, 'problems list'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    UPDATE table_patients p
    SET allergies = coalesce(allergies, ''), medicines = coalesce(medicines, '')
    WHERE p.patient_id = patient_id;
    INSERT INTO table_patient_problems AS pp (patient_id, p_problems)
    VALUES (patient_id, coalesce(p_problems, ''))
    ON CONFLICT ON CONSTRAINT table_patient_problems_pkey
    DO UPDATE SET p_problems = excluded.p_problems;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_update_info_from_pn(integer, text, text, text)
    TO quillchart_medical;

CREATE FUNCTION sp_patient_select_medicines(the_patient_id integer)
    RETURNS TABLE (medicines text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY SELECT p.medicines FROM table_patients p WHERE p.patient_id = the_patient_id;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_select_medicines(integer) TO quillchart_medical;

-- Adds one line to the current medicines unless the list holds it already (ignoring case).
CREATE FUNCTION sp_patient_add_medicine(patient_id integer, medicine text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET standard_conforming_strings = on
AS $$
#variable_conflict use_variable
DECLARE
    line text := btrim(regexp_replace(coalesce(medicine, ''), '[\r\n]+', ' ', 'g'));
    current text;
BEGIN
    str_result := coalesce(too_long(medicine, 1000, 'medicine'), '');
    IF str_result <> '' OR line = '' THEN
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    SELECT p.medicines INTO current FROM table_patients p WHERE p.patient_id = patient_id
    FOR UPDATE;
    IF lower(line) = ANY (SELECT lower(btrim(m))
                          FROM regexp_split_to_table(current, '\r?\n') AS m) THEN
        RETURN;
    END IF;
    IF length(current) + length(line) > 10000 THEN
        str_result := 'The medicines list may have at most 10000 characters.';
        RETURN;
    END IF;
    UPDATE table_patients p
    SET medicines = CASE WHEN btrim(current) = '' THEN line
                         ELSE rtrim(current, E'\r\n') || E'\r\n' || line END
    WHERE p.patient_id = patient_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_add_medicine(integer, text) TO quillchart_medical;

-- Consult to-dos ------------------------------------------------------------------------

CREATE TABLE table_todo (
    to_do_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    patient_id integer NOT NULL REFERENCES table_patients ON DELETE CASCADE,
    user_id integer NOT NULL REFERENCES table_users,
    _date_time timestamp(3) NOT NULL DEFAULT localtimestamp,
    ink integer NOT NULL DEFAULT 0 CHECK (ink IN (0, 1)),
    _text text NOT NULL DEFAULT '',
    _image bytea
);
CREATE INDEX table_todo_user ON table_todo (user_id, _date_time);

CREATE FUNCTION sp_todo_save_note(patient_id integer, ink integer, text text,
                                  OUT to_do_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
#variable_conflict use_variable
BEGIN
    str_result := coalesce(too_long($3, 4000, 'note'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    INSERT INTO table_todo (patient_id, user_id, _date_time, ink, _text)
    VALUES (patient_id, (SELECT v.user_id FROM session_viewer() v), localtimestamp(3),
            CASE WHEN ink = 1 THEN 1 ELSE 0 END, coalesce($3, ''))
    RETURNING table_todo.to_do_id INTO to_do_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_todo_save_note(integer, integer, text) TO quillchart_medical;

-- The caller's own to-do, visible, of ink and still without its handwriting.
CREATE FUNCTION sp_todo_save_note_ink(to_do_id integer, payload bytea) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    note table_todo;
BEGIN
    SELECT * INTO note FROM table_todo t
    WHERE t.to_do_id = to_do_id AND t.user_id = (SELECT v.user_id FROM session_viewer() v);
    IF NOT FOUND OR NOT check_patient_access(note.patient_id) THEN
        RAISE EXCEPTION 'The consult todo was not found.';
    END IF;
    IF note.ink <> 1 OR note._image IS NOT NULL THEN
        RAISE EXCEPTION 'The consult todo cannot take handwriting.';
    END IF;
    IF octet_length(payload) > 20000000 THEN
        RAISE EXCEPTION 'The handwritten note may have at most 20000000 bytes.';
    END IF;
    UPDATE table_todo t SET _image = nullif(payload, ''::bytea) WHERE t.to_do_id = to_do_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_todo_save_note_ink(integer, bytea) TO quillchart_medical;

-- The caller's to-dos of patients visible to them, oldest first.
CREATE FUNCTION sp_todo_load_list()
    RETURNS TABLE (_date_time timestamp(3), last_name text, first_name text, patient_id integer,
                   to_do_id integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT t._date_time, p.last_name, p.first_name, t.patient_id, t.to_do_id
    FROM table_todo t JOIN table_patients p ON p.patient_id = t.patient_id
    WHERE t.user_id = (SELECT v.user_id FROM session_viewer() v)
      AND patient_visible(t.patient_id)
    ORDER BY t._date_time, t.to_do_id
$$;
GRANT EXECUTE ON FUNCTION sp_todo_load_list() TO quillchart_medical;

CREATE FUNCTION sp_todo_load_detail(the_to_do_id integer)
    RETURNS TABLE (to_do_id integer, patient_id integer, last_name text, first_name text,
                   _date_time timestamp(3), ink integer, _text text, _image bytea)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT t.to_do_id, t.patient_id, p.last_name, p.first_name, t._date_time, t.ink, t._text,
           t._image
    FROM table_todo t JOIN table_patients p ON p.patient_id = t.patient_id
    WHERE t.to_do_id = the_to_do_id
      AND t.user_id = (SELECT v.user_id FROM session_viewer() v)
      AND patient_visible(t.patient_id)
$$;
GRANT EXECUTE ON FUNCTION sp_todo_load_detail(integer) TO quillchart_medical;

CREATE FUNCTION sp_todo_del(the_to_do_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := '';
    DELETE FROM table_todo t
    WHERE t.to_do_id = the_to_do_id
      AND t.user_id = (SELECT v.user_id FROM session_viewer() v)
      AND coalesce(patient_visible(t.patient_id), false);
    IF NOT FOUND THEN
        str_result := 'The consult todo was not found.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_todo_del(integer) TO quillchart_medical;
