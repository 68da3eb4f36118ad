-- Internal messages between the users of doctordesk and frontdesk.
--
-- * Medical and office staff send and receive; the administrator has no inbox and no right
--   to any of these procedures.
-- * A message belongs to its recipient: only the recipient lists, reads, marks, alerts on
--   and deletes it. A message addressed to someone else answers exactly as a missing one.
-- * The sender is the connected login (session_user), with the name from its own user row;
--   whatever the program sends as the sender's name is not used. Only the sender attaches
--   the handwriting of a message just sent, and only once.
-- * Every text argument is checked against its limit first (too_long); the handwriting is
--   bytes bound as a parameter, at most 10 MB.
-- * The inbox checks of every workstation run every few seconds: each is one index-backed
--   statement (sp_msg_check_inbox does the whole check, alert included, in one call).

CREATE TABLE table_internal_msg (
    msg_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    -- The recipient; their messages go with them.
    user_id integer NOT NULL REFERENCES table_users ON DELETE CASCADE,
    -- Kept as it was when sent, also after the sender's user row is gone.
    user_id_sender integer NOT NULL,
    name_sender text NOT NULL DEFAULT '',
    msg_subject text NOT NULL DEFAULT '',
    msg_text text NOT NULL DEFAULT '',
    -- 1 typed text, 2 handwriting as ISF, 3 handwriting as JPEG.
    ink integer NOT NULL DEFAULT 1 CHECK (ink IN (1, 2, 3)),
    msg_image bytea,
    msg_date_time timestamp(3) NOT NULL DEFAULT localtimestamp,
    -- 0 normal, 1 high.
    msg_priority integer NOT NULL DEFAULT 0 CHECK (msg_priority IN (0, 1)),
    -- 1 new, 2 viewed, 10 high priority already alerted.
    msg_status integer NOT NULL DEFAULT 1 CHECK (msg_status IN (1, 2, 10))
);
-- The inbox list, newest first.
CREATE INDEX table_internal_msg_inbox ON table_internal_msg (user_id, msg_date_time DESC, msg_id DESC);
-- The checks: unread messages, and high-priority ones not yet alerted.
CREATE INDEX table_internal_msg_unread ON table_internal_msg (user_id)
    WHERE msg_status IN (1, 10);
CREATE INDEX table_internal_msg_alert ON table_internal_msg (user_id, msg_date_time, msg_id)
    WHERE msg_priority = 1 AND msg_status = 1;

-- The caller's user id when the caller may have an inbox (medical or office staff), else null.
CREATE FUNCTION msg_session_user_id() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT u.user_id FROM table_users u
    WHERE u.login_name = session_user AND u.user_type IN (2, 4)
$$;

-- The name a message is signed with: last name + " " + first name, or the login name when
-- both are empty.
CREATE FUNCTION msg_display_name(the_user_id integer) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT CASE WHEN btrim(u.last_name || ' ' || u.first_name) = '' THEN u.login_name
                ELSE u.last_name || ' ' || u.first_name END
    FROM table_users u WHERE u.user_id = the_user_id
$$;

-- The people a message can go to: every medical and office user, by name.
CREATE FUNCTION sp_user_select_user_to_send_msg()
    RETURNS TABLE (user_id integer, last_name text, first_name text, login_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT u.user_id, u.last_name, u.first_name, u.login_name
    FROM table_users u
    WHERE u.user_type IN (2, 4) AND msg_session_user_id() IS NOT NULL
    ORDER BY u.last_name, u.first_name, u.login_name, u.user_id
$$;
GRANT EXECUTE ON FUNCTION sp_user_select_user_to_send_msg() TO quillchart_medical, quillchart_office;

-- A new message from the caller. name_sender and msg_status are taken for the call's shape
-- only: the name comes from the caller's user row and a new message is always new (1).
CREATE FUNCTION sp_msg_send(user_id integer, name_sender text, msg_subject text,
                            msg_text text, msg_priority integer, msg_status integer,
                            ink integer, OUT msg_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
#variable_conflict use_variable
DECLARE
    sender integer := msg_session_user_id();
BEGIN
    msg_id := 0;
    str_result := coalesce(too_long(name_sender, 200, 'sender''s name'),
                           too_long(msg_subject, 200, 'subject'),
                           too_long(msg_text, 32000, 'message text'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF sender IS NULL THEN
        RAISE EXCEPTION 'permission denied for function sp_msg_send'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM table_users u
                   WHERE u.user_id = sp_msg_send.user_id AND u.user_type IN (2, 4)) THEN
        str_result := 'The recipient was not found.';
        RETURN;
    END IF;
    IF msg_priority IS NULL OR msg_priority NOT IN (0, 1) THEN
        str_result := 'The priority must be Normal (0) or High (1).';
        RETURN;
    END IF;
    IF ink IS NULL OR ink NOT IN (1, 2, 3) THEN
        str_result := 'The kind of message body must be 1 (text), 2 (ISF) or 3 (JPEG).';
        RETURN;
    END IF;
    INSERT INTO table_internal_msg AS m (user_id, user_id_sender, name_sender, msg_subject,
                                         msg_text, ink, msg_date_time, msg_priority, msg_status)
    VALUES (user_id, sender, coalesce(msg_display_name(sender), ''), coalesce(msg_subject, ''),
            CASE WHEN ink = 1 THEN coalesce(msg_text, '') ELSE '' END, ink, localtimestamp(3),
            msg_priority, 1)
    RETURNING m.msg_id INTO msg_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_msg_send(integer, text, text, text, integer, integer, integer)
    TO quillchart_medical, quillchart_office;

-- The handwriting of a message the caller has just sent, in the same transaction.
CREATE FUNCTION sp_msg_send_ink(msg_id integer, msg_image bytea) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF octet_length(msg_image) > 10485760 THEN
        RAISE EXCEPTION 'The handwriting of a message may have at most 10 MB.'
            USING ERRCODE = 'string_data_right_truncation';
    END IF;
    UPDATE table_internal_msg m SET msg_image = msg_image
    WHERE m.msg_id = sp_msg_send_ink.msg_id AND m.user_id_sender = msg_session_user_id()
      AND m.ink IN (2, 3) AND m.msg_image IS NULL;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'The message was not found.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_msg_send_ink(integer, bytea) TO quillchart_medical, quillchart_office;

-- One message of the caller's inbox; no row for any other.
CREATE FUNCTION sp_msg_get_detail(msg_id integer)
    RETURNS TABLE (msg_id integer, user_id integer, user_id_sender integer, msg_subject text,
                   name_sender text, msg_text text, ink integer, msg_image bytea,
                   msg_date_time timestamp(3), msg_priority integer, msg_status integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT m.msg_id, m.user_id, m.user_id_sender, m.msg_subject, m.name_sender, m.msg_text,
           m.ink, m.msg_image, m.msg_date_time, m.msg_priority, m.msg_status
    FROM table_internal_msg m
    WHERE m.msg_id = $1 AND m.user_id = msg_session_user_id()
$$;
GRANT EXECUTE ON FUNCTION sp_msg_get_detail(integer) TO quillchart_medical, quillchart_office;

-- The caller's inbox, newest first.
CREATE FUNCTION sp_msg_get_inbox_list()
    RETURNS TABLE (msg_id integer, name_sender text, msg_subject text,
                   msg_date_time timestamp(3), msg_status integer, msg_priority integer,
                   ink integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT m.msg_id, m.name_sender, m.msg_subject, m.msg_date_time, m.msg_status,
           m.msg_priority, m.ink
    FROM table_internal_msg m
    WHERE m.user_id = msg_session_user_id()
    ORDER BY m.msg_date_time DESC, m.msg_id DESC
$$;
GRANT EXECUTE ON FUNCTION sp_msg_get_inbox_list() TO quillchart_medical, quillchart_office;

-- Removes a message of the caller's inbox.
CREATE FUNCTION sp_msg_delete(msg_id integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    DELETE FROM table_internal_msg m
    WHERE m.msg_id = sp_msg_delete.msg_id AND m.user_id = msg_session_user_id();
    IF NOT FOUND THEN
        RAISE EXCEPTION 'The message was not found.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_msg_delete(integer) TO quillchart_medical, quillchart_office;

-- Sets the status of a message of the caller's inbox: 1 new, 2 viewed, 10 alerted.
CREATE FUNCTION sp_msg_update_status(msg_id integer, msg_status integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF msg_status IS NULL OR msg_status NOT IN (1, 2, 10) THEN
        RAISE EXCEPTION 'The message status must be 1, 2 or 10.';
    END IF;
    UPDATE table_internal_msg m SET msg_status = sp_msg_update_status.msg_status
    WHERE m.msg_id = sp_msg_update_status.msg_id AND m.user_id = msg_session_user_id();
    IF NOT FOUND THEN
        RAISE EXCEPTION 'The message was not found.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_msg_update_status(integer, integer)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_msg_set_as_viewed(msg_id integer) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT sp_msg_update_status($1, 2)
$$;
GRANT EXECUTE ON FUNCTION sp_msg_set_as_viewed(integer) TO quillchart_medical, quillchart_office;

-- How many messages of the caller's inbox are unread (new, or alerted and not yet read).
CREATE FUNCTION sp_msg_check_for_new_msg(OUT new_msg_count integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT count(*)::integer FROM table_internal_msg m
    WHERE m.user_id = msg_session_user_id() AND m.msg_status IN (1, 10)
$$;
GRANT EXECUTE ON FUNCTION sp_msg_check_for_new_msg() TO quillchart_medical, quillchart_office;

-- The oldest high-priority message of the caller's inbox not yet alerted, sent at or after
-- the given time (a message alerted once has status 10 and never comes back).
CREATE FUNCTION sp_msg_check_for_new_high_msg(last_alert_time timestamp)
    RETURNS TABLE (msg_id integer, name_sender text, msg_subject text, user_id_sender integer,
                   msg_date_time timestamp(3))
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT m.msg_id, m.name_sender, m.msg_subject, m.user_id_sender, m.msg_date_time
    FROM table_internal_msg m
    WHERE m.user_id = msg_session_user_id() AND m.msg_priority = 1 AND m.msg_status = 1
      AND m.msg_date_time >= coalesce($1, '-infinity'::timestamp)
    ORDER BY m.msg_date_time, m.msg_id
    LIMIT 1
$$;
GRANT EXECUTE ON FUNCTION sp_msg_check_for_new_high_msg(timestamp)
    TO quillchart_medical, quillchart_office;

-- The whole inbox check in one call: whether any message is unread (1 or 0: the indicator
-- needs no count, and stopping at the first keeps the check cheap for a full inbox) and, when
-- there is one, the high-priority message to alert on, which is marked alerted (10) at once so that no
-- later check, on this workstation or another, alerts on it again.
CREATE FUNCTION sp_msg_check_inbox(last_alert_time timestamp,
                                   OUT has_new_msg integer, OUT msg_id integer,
                                   OUT name_sender text, OUT msg_subject text,
                                   OUT user_id_sender integer, OUT msg_date_time timestamp(3))
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_column
DECLARE
    me integer := msg_session_user_id();
BEGIN
    has_new_msg := CASE WHEN EXISTS (SELECT 1 FROM table_internal_msg m
                                     WHERE m.user_id = me AND m.msg_status IN (1, 10))
                        THEN 1 ELSE 0 END;
    UPDATE table_internal_msg m SET msg_status = 10
    WHERE m.msg_id = (SELECT a.msg_id FROM table_internal_msg a
                      WHERE a.user_id = me AND a.msg_priority = 1 AND a.msg_status = 1
                        AND a.msg_date_time >= coalesce(last_alert_time, '-infinity'::timestamp)
                      ORDER BY a.msg_date_time, a.msg_id
                      LIMIT 1
                      FOR UPDATE SKIP LOCKED)
      AND m.msg_status = 1
    RETURNING m.msg_id, m.name_sender, m.msg_subject, m.user_id_sender, m.msg_date_time
    INTO msg_id, name_sender, msg_subject, user_id_sender, msg_date_time;
END
$$;
GRANT EXECUTE ON FUNCTION sp_msg_check_inbox(timestamp) TO quillchart_medical, quillchart_office;
