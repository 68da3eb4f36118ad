-- Transcription of handwritten progress notes.
--
-- A note saved for transcription gets a row here with status 0 (to be transcribed). The
-- transcriber types its text and sends it to the doctor (status 1, to be approved); the doctor
-- approves it (2) or sends it back (0).
--
-- Who may do what:
-- * Transcription logins (group role quillchart_transcription, user kind 8, made by
--   quillchart-db) hold EXECUTE on three functions only: the list of waiting notes, the
--   detail of one waiting note (its handwriting, its recognised text, author and time; never
--   the patient) and the update of a waiting note's text. A note that is not waiting is
--   missing to them, exactly as a note that does not exist.
-- * Medical staff read and change transcriptions of the patients they see, as they see
--   their notes (check_patient_access).

DO $$
BEGIN
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO quillchart_transcription', current_database());
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM quillchart_transcription',
                   current_database());
END
$$;
GRANT USAGE ON SCHEMA quillchart TO quillchart_transcription;
-- What every program's session needs: the schema check, the date format, the clock, the
-- audit rows of logging in and out, and the user's own record.
GRANT EXECUTE ON FUNCTION sp_general_schema_version(), sp_general_set_sql_format(), getdate(),
    sp_logs_save(text, integer, text), sp_user_get_self_info() TO quillchart_transcription;

INSERT INTO table_user_kinds VALUES (8, 'Transcription', 'quillchart_transcription');

CREATE TABLE table_patient_info_notes_transcription (
    pn_id integer PRIMARY KEY REFERENCES table_progress_notes ON DELETE CASCADE,
    status integer NOT NULL DEFAULT 0 CHECK (status IN (0, 1, 2)),
    text text NOT NULL DEFAULT '',
    status_changed_by text NOT NULL DEFAULT session_user,
    status_changed_at timestamp(3) NOT NULL DEFAULT localtimestamp
);
-- The transcriber's queue: the waiting notes, oldest first.
CREATE INDEX table_patient_info_notes_transcription_waiting
    ON table_patient_info_notes_transcription (pn_id) WHERE status = 0;
CREATE INDEX table_patient_info_notes_transcription_to_approve
    ON table_patient_info_notes_transcription (pn_id) WHERE status = 1;

-- Notes marked for transcription start their cycle when they are saved.
CREATE FUNCTION transcription_start() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF NEW.has_transcription = 1 THEN
        INSERT INTO table_patient_info_notes_transcription (pn_id, text)
        VALUES (NEW.pn_id, coalesce(NEW.text_transcription, ''))
        ON CONFLICT (pn_id) DO NOTHING;
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER table_progress_notes_transcription
    AFTER INSERT ON table_progress_notes
    FOR EACH ROW EXECUTE FUNCTION transcription_start();

INSERT INTO table_patient_info_notes_transcription (pn_id, text)
SELECT n.pn_id, n.text_transcription FROM table_progress_notes n WHERE n.has_transcription = 1;

-- The caller's user id when the caller is a transcription login.
CREATE FUNCTION transcription_session_user() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT u.user_id FROM table_users u WHERE u.login_name = session_user AND u.user_type = 8
$$;

-- The waiting notes for transcriber: key, author and time, oldest first, one page at a time
-- (by default the oldest 500: transcribers work from the oldest, and the queue may hold
-- thousands). The author's name is joined, not looked up per row.
CREATE FUNCTION sp_transcription_get_list_to_transcribe(page_size integer DEFAULT 500,
                                                        first_row integer DEFAULT 0)
    RETURNS TABLE (pn_id integer, user_in text, a_date_time timestamp(3))
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT t.pn_id,
           CASE WHEN btrim(u.first_name || ' ' || u.last_name) = '' THEN u.login_name
                ELSE btrim(u.first_name || ' ' || u.last_name) END,
           n.a_date_time
    FROM table_patient_info_notes_transcription t
    JOIN table_progress_notes n ON n.pn_id = t.pn_id
    JOIN table_users u ON u.user_id = n.user_id
    WHERE t.status = 0 AND transcription_session_user() IS NOT NULL
    ORDER BY t.pn_id
    LIMIT greatest(coalesce($1, 500), 0) OFFSET greatest(coalesce($2, 0), 0)
$$;
GRANT EXECUTE ON FUNCTION sp_transcription_get_list_to_transcribe(integer, integer)
    TO quillchart_transcription;

-- One waiting note for transcriber: what it needs to type the text and nothing of the
-- patient. No row when the note is not waiting or not there.
CREATE FUNCTION sp_transcription_get_detail_secretary_side(pn_id integer)
    RETURNS TABLE (pn_id integer, status integer, doctor_id integer, user_in text,
                   a_date_time timestamp(3), text_note text, text text, image_note bytea,
                   format_info text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT t.pn_id, t.status, n.user_id, user_display_name(n.user_id), n.a_date_time,
           n.text_note, t.text, n.image_note, n.format_info
    FROM table_patient_info_notes_transcription t
    JOIN table_progress_notes n ON n.pn_id = t.pn_id
    WHERE t.pn_id = $1 AND t.status = 0 AND transcription_session_user() IS NOT NULL
$$;
GRANT EXECUTE ON FUNCTION sp_transcription_get_detail_secretary_side(integer)
    TO quillchart_transcription;

-- A transcription for the doctor; no row when it is missing or its patient is hidden.
CREATE FUNCTION sp_transcription_get_detail_doctor_side(pn_id integer)
    RETURNS TABLE (a_date_time timestamp(3), user_in text, text text, status integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT n.a_date_time, user_display_name(n.user_id), t.text, t.status
    FROM table_patient_info_notes_transcription t
    JOIN table_progress_notes n ON n.pn_id = t.pn_id
    WHERE t.pn_id = $1 AND coalesce(patient_visible(n.patient_id), false)
$$;
GRANT EXECUTE ON FUNCTION sp_transcription_get_detail_doctor_side(integer) TO quillchart_medical;

-- The transcriptions waiting for approval among the patients the doctor sees.
CREATE FUNCTION sp_transcription_to_be_aproved()
    RETURNS TABLE (pn_id integer, a_date_time timestamp(3), last_name text, first_name text,
                   patient_id integer, user_in text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT t.pn_id, n.a_date_time, p.last_name, p.first_name, p.patient_id,
           user_display_name(n.user_id)
    FROM table_patient_info_notes_transcription t
    JOIN table_progress_notes n ON n.pn_id = t.pn_id
    JOIN table_patients p ON p.patient_id = n.patient_id
    WHERE t.status = 1 AND coalesce(patient_visible(n.patient_id), false)
    ORDER BY n.a_date_time, t.pn_id
$$;
GRANT EXECUTE ON FUNCTION sp_transcription_to_be_aproved() TO quillchart_medical;

-- Stores a transcription's text and status.
-- * A transcription login changes only a waiting note (status 0), to 0 (kept waiting) or 1
--   (sent to the doctor); any other note is missing to it.
-- * A doctor changes the transcriptions of the patients they see, to any status; a negative
--   status keeps the current one (saving edited text).
CREATE FUNCTION sp_transcription_update(pn_id integer, new_text text, status integer,
                                        OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
DECLARE
    current_status integer;
    patient integer;
    target integer := sp_transcription_update.status;
BEGIN
    str_result := coalesce(too_long(new_text, 200000, 'transcription'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    SELECT t.status, n.patient_id INTO current_status, patient
    FROM table_patient_info_notes_transcription t
    JOIN table_progress_notes n ON n.pn_id = t.pn_id
    WHERE t.pn_id = sp_transcription_update.pn_id
    FOR UPDATE OF t;
    IF transcription_session_user() IS NOT NULL THEN
        IF NOT FOUND OR current_status <> 0 THEN
            str_result := 'Transcription information not found. Please refresh the information.';
            RETURN;
        END IF;
        IF target NOT IN (0, 1) THEN
            RAISE EXCEPTION 'permission denied to set this transcription status'
                USING ERRCODE = 'insufficient_privilege';
        END IF;
    ELSE
        IF NOT FOUND OR NOT coalesce(patient_visible(patient), false) THEN
            str_result := 'Transcription information not found. Please refresh the information.';
            RETURN;
        END IF;
        IF target < 0 THEN
            target := current_status;
        ELSIF target NOT IN (0, 1, 2) THEN
            str_result := 'Unknown transcription status.';
            RETURN;
        END IF;
    END IF;
    UPDATE table_patient_info_notes_transcription t
    SET text = coalesce(new_text, ''), status = target, status_changed_by = session_user,
        status_changed_at = localtimestamp
    WHERE t.pn_id = sp_transcription_update.pn_id;
    UPDATE table_progress_notes n SET text_transcription = coalesce(new_text, '')
    WHERE n.pn_id = sp_transcription_update.pn_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_transcription_update(integer, text, integer)
    TO quillchart_medical, quillchart_transcription;
