-- The doctor's day sheets, the closing of a visit after a saved note, and the progress notes
-- with their handwriting. Only medical staff read or write these; a doctor reaches the notes
-- of a patient only while the patient is visible to them (check_patient_access).

-- The names the day sheets show for an appointment's state.
CREATE TABLE table_appointment_status_codes (
    status integer PRIMARY KEY,
    appointment_status_code text NOT NULL
);
INSERT INTO table_appointment_status_codes VALUES
    (1, 'Scheduled'), (2, 'Checked In'), (5, 'Closed');

-- The appointments of a day for the day sheets. status 5 lists the closed ones; any other
-- value (the doctor's window asks with 12) lists those still open. With all_permissible the
-- sheet holds every visible patient's appointments of the day, whoever the doctor;
-- otherwise only the given doctor's. Patients the caller may not see never show.
CREATE FUNCTION sp_appointment_get_schedule_doctor_side(the_doctor_id integer, the_date date,
                                                        the_status integer,
                                                        all_permissible integer)
    RETURNS TABLE (a_date timestamp(0), a_time timestamp(0), doctor_id integer,
                   a_number integer, last_name text, first_name text, first_name_1 text,
                   last_name_1 text, status integer, appointment_status_code text,
                   patient_id integer, comments text, second_color integer,
                   created_at timestamp(3), dob timestamp(0), a_str_time text,
                   scheduled integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT ap.a_date::timestamp(0), ap.a_date + ap.a_time, ap.doctor_id,
           (row_number() OVER (ORDER BY ap.a_time, ap.appointment_id))::integer,
           p.last_name, p.first_name, u.first_name, u.last_name, ap.status,
           coalesce(sc.appointment_status_code, ''), ap.patient_id, ap.comments,
           -- Rows of other doctors stand apart on an "all patients" sheet.
           CASE WHEN ap.doctor_id <> $1 THEN 1 ELSE 0 END,
           ap.created_at, p.dob::timestamp(0), to_char(ap.a_time, 'HH12:MI AM'), 1
    FROM table_appointments ap
    JOIN table_patients p ON p.patient_id = ap.patient_id
    JOIN table_users u ON u.user_id = ap.doctor_id
    LEFT JOIN table_appointment_status_codes sc ON sc.status = ap.status
    WHERE ap.a_date = $2
      AND (CASE WHEN $3 = 5 THEN ap.status = 5 ELSE ap.status <> 5 END)
      AND ($4 = 1 OR ap.doctor_id = $1)
      AND patient_visible(ap.patient_id)
    ORDER BY ap.a_time, ap.appointment_id
$$;
GRANT EXECUTE ON FUNCTION sp_appointment_get_schedule_doctor_side(integer, date, integer, integer)
    TO quillchart_medical;

-- Marks the visit closed once a note was saved. Without a day-sheet appointment (a_date null)
-- the visit is recorded as a closed appointment of the caller at the current time, once a
-- day, so that the patient counts as seen.
CREATE FUNCTION sp_appointment_set_as_closed(patient_id integer, doctor_id integer,
                                             a_date date, a_time timestamp,
                                             OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    caller integer := (SELECT v.user_id FROM session_viewer() v);
    found_rows integer;
BEGIN
    str_result := '';
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    IF a_date IS NULL THEN
        IF NOT EXISTS (SELECT 1 FROM table_appointments ap
                       WHERE ap.patient_id = sp_appointment_set_as_closed.patient_id
                         AND ap.doctor_id = caller AND ap.a_date = current_date
                         AND ap.status = 5) THEN
            INSERT INTO table_appointments (patient_id, doctor_id, a_date, a_time, status)
            VALUES (sp_appointment_set_as_closed.patient_id, caller, current_date,
                    localtime(0), 5);
        END IF;
        RETURN;
    END IF;
    UPDATE table_appointments ap SET status = 5
    WHERE ap.patient_id = sp_appointment_set_as_closed.patient_id
      AND ap.doctor_id = sp_appointment_set_as_closed.doctor_id
      AND ap.a_date = sp_appointment_set_as_closed.a_date
      AND ap.a_time = sp_appointment_set_as_closed.a_time::time(0);
    GET DIAGNOSTICS found_rows = ROW_COUNT;
    IF found_rows = 0 THEN
        str_result := 'Appointment not found.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_appointment_set_as_closed(integer, integer, date, timestamp)
    TO quillchart_medical;

CREATE TABLE table_progress_notes (
    pn_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    patient_id integer NOT NULL REFERENCES table_patients ON DELETE CASCADE,
    a_date_time timestamp(3) NOT NULL DEFAULT localtimestamp,
    user_id integer NOT NULL REFERENCES table_users,
    text_note text NOT NULL DEFAULT '',
    image_note bytea,
    format_info text NOT NULL DEFAULT '',
    has_transcription integer NOT NULL DEFAULT 0 CHECK (has_transcription IN (0, 1)),
    text_transcription text NOT NULL DEFAULT ''
);
-- The history pages, newest first.
CREATE INDEX table_progress_notes_patient
    ON table_progress_notes (patient_id, a_date_time DESC, pn_id DESC);

-- The name a note or vital is signed with.
CREATE FUNCTION user_display_name(the_user_id integer) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT CASE WHEN btrim(u.first_name || ' ' || u.last_name) = '' THEN u.login_name
                ELSE btrim(u.first_name || ' ' || u.last_name) END
    FROM table_users u WHERE u.user_id = the_user_id
$$;

CREATE FUNCTION sp_progress_notes_get_number_of_pn(patient_id integer, OUT p1 integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    p1 := 0;
    IF check_patient_access(patient_id) THEN
        SELECT count(*) INTO p1 FROM table_progress_notes n
        WHERE n.patient_id = sp_progress_notes_get_number_of_pn.patient_id;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_progress_notes_get_number_of_pn(integer) TO quillchart_medical;

-- One page of a patient's notes, newest first.
CREATE FUNCTION sp_progress_notes_select_by_patient(the_patient_id integer, page_size integer,
                                                    first_row integer)
    RETURNS TABLE (pn_id integer, patient_id integer, a_date_time timestamp(3),
                   text_note text, user_in text, image_note bytea, format_info text,
                   has_transcription integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT n.pn_id, n.patient_id, n.a_date_time, n.text_note, user_display_name(n.user_id),
               n.image_note, n.format_info, n.has_transcription
        FROM table_progress_notes n
        WHERE n.patient_id = the_patient_id
        ORDER BY n.a_date_time DESC, n.pn_id DESC
        LIMIT page_size OFFSET first_row;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_progress_notes_select_by_patient(integer, integer, integer)
    TO quillchart_medical;

CREATE FUNCTION sp_progress_notes_save(patient_id integer, text_note text, format_info text,
                                       for_transcription integer, text_transcription text,
                                       OUT pn_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := '';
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
GRANT EXECUTE ON FUNCTION sp_progress_notes_save(integer, text, text, integer, text)
    TO quillchart_medical;

-- The handwriting of a note just saved; only its writer may set it.
CREATE FUNCTION sp_progress_notes_save_image(pn_id integer, image_note bytea)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    note table_progress_notes;
BEGIN
    SELECT * INTO note FROM table_progress_notes n
    WHERE n.pn_id = sp_progress_notes_save_image.pn_id;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'progress note % not found', pn_id;
    END IF;
    IF NOT check_patient_access(note.patient_id)
       OR note.user_id IS DISTINCT FROM (SELECT v.user_id FROM session_viewer() v) THEN
        RAISE EXCEPTION 'permission denied for progress note %', pn_id
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    UPDATE table_progress_notes n SET image_note = sp_progress_notes_save_image.image_note
    WHERE n.pn_id = sp_progress_notes_save_image.pn_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_progress_notes_save_image(integer, bytea) TO quillchart_medical;
