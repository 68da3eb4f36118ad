-- Bills: the billing information of one visit, the lists of bills still to be billed, and
-- their finishing.
--
-- * Visibility as for notes: a doctor reads and writes bills only of patients the doctor may
--   see; office staff see every bill. A bill of a hidden patient answers exactly as a bill
--   or patient that does not exist ("The bill was not found.", "Patient not found.", no
--   rows), and no message names a patient.
-- * The writer of a bill is the connected login (session_user): its user id and its name,
--   first, middle and last, are the server's. The "doctor_in" a client sends is not used.
-- * Status: 0 open (every saved bill starts so), 10 waiting (written into the outside
--   billing product, not yet finished), 1 billed. The lists show 0 and 10. A billed bill is
--   not deleted and does not go back to waiting.
-- * Doctors write bills; doctors and office staff correct and finish them and delete open
--   ones (a doctor only the bills the doctor wrote); office staff mark them waiting.
-- * Every text argument is checked against its limit first (too_long, check_length).

CREATE TABLE table_bills (
    bill_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    patient_id integer NOT NULL REFERENCES table_patients ON DELETE CASCADE,
    hist integer NOT NULL DEFAULT 0 CHECK (hist BETWEEN 0 AND 4),
    exam integer NOT NULL DEFAULT 0 CHECK (exam BETWEEN 0 AND 4),
    patient_type integer NOT NULL DEFAULT 0 CHECK (patient_type BETWEEN 0 AND 3),
    start_time timestamp(0) NOT NULL,
    duration integer NOT NULL DEFAULT 0 CHECK (duration BETWEEN 0 AND 1440),
    decision integer NOT NULL DEFAULT 0 CHECK (decision IN (0, 1, 3, 4, 5)),
    problem integer NOT NULL DEFAULT 0 CHECK (problem BETWEEN 0 AND 5),
    comments text NOT NULL DEFAULT '',
    cpt_code text NOT NULL DEFAULT '',
    cpt_info text NOT NULL DEFAULT '',
    icd_code text NOT NULL DEFAULT '',
    icd_info text NOT NULL DEFAULT '',
    spt_code text NOT NULL DEFAULT '',
    spt_info text NOT NULL DEFAULT '',
    _ink integer NOT NULL DEFAULT 0 CHECK (_ink IN (0, 1)),
    note_image bytea,
    note_text text NOT NULL DEFAULT '',
    user_id integer NOT NULL REFERENCES table_users,
    doctor_in text NOT NULL,
    closed_at timestamp(3) NOT NULL DEFAULT localtimestamp,
    status integer NOT NULL DEFAULT 0 CHECK (status IN (0, 1, 10))
);
-- The open lists: everyone's, and a doctor's own, by start time.
CREATE INDEX table_bills_open ON table_bills (start_time, bill_id) WHERE status IN (0, 10);
CREATE INDEX table_bills_open_writer ON table_bills (user_id, start_time, bill_id)
    WHERE status IN (0, 10);
CREATE INDEX table_bills_patient ON table_bills (patient_id, start_time);

-- The connected user's name as a bill is signed: first and middle name, then last name.
CREATE FUNCTION bill_writer_name() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT CASE WHEN btrim(btrim(u.first_name || ' ' || u.middle_name) || ' ' || u.last_name) = ''
                THEN u.login_name
                ELSE btrim(btrim(u.first_name || ' ' || u.middle_name) || ' ' || u.last_name) END
    FROM table_users u WHERE u.login_name = session_user
$$;

-- The first argument of a bill that is over its limit or out of range, as the message; null
-- when all are fine. The limits leave room beyond the billing form's fields.
CREATE FUNCTION bill_refusal(hist integer, exam integer, patient_type integer,
                             start_time timestamp, duration integer, decision integer,
                             problem integer, cpt_code text, cpt_info text, icd_code text,
                             icd_info text, spt_code text, spt_info text, comments text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT coalesce(
        too_long(comments, 1000, 'chief complaint'),
        too_long(cpt_code, 20, 'procedure code'), too_long(cpt_info, 1000, 'procedure''s text'),
        too_long(icd_code, 20, 'diagnosis code'), too_long(icd_info, 1000, 'diagnosis''s text'),
        too_long(spt_code, 20, 'supply code'), too_long(spt_info, 1000, 'supply''s text'),
        CASE WHEN coalesce(hist, 0) NOT BETWEEN 0 AND 4 THEN 'Invalid history level.'
             WHEN coalesce(exam, 0) NOT BETWEEN 0 AND 4 THEN 'Invalid examination level.'
             WHEN coalesce(patient_type, 0) NOT BETWEEN 0 AND 3 THEN 'Invalid patient type.'
             WHEN coalesce(decision, 0) NOT IN (0, 1, 3, 4, 5) THEN 'Invalid decision level.'
             WHEN coalesce(problem, 0) NOT BETWEEN 0 AND 5 THEN 'Invalid problem level.'
             WHEN coalesce(duration, 0) NOT BETWEEN 0 AND 1440
                 THEN 'The duration must be from 0 to 1440 minutes.'
             WHEN start_time IS NULL THEN 'The start time is required.' END)
$$;

-- The bill as the caller may see it: null when it does not exist or its patient is hidden.
CREATE FUNCTION visible_bill(the_bill_id integer) RETURNS table_bills
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    bill table_bills;
BEGIN
    SELECT * INTO bill FROM table_bills b WHERE b.bill_id = the_bill_id;
    IF NOT FOUND OR NOT check_patient_access(bill.patient_id) THEN
        RETURN NULL;
    END IF;
    RETURN bill;
END
$$;

-- A new bill of the caller. The note goes with it: its text here, its handwriting through
-- sp_bill_save_info_ink in the same transaction. Every new bill starts open (status 0),
-- whatever status is sent; doctor_in is the caller's own name.
CREATE FUNCTION sp_bill_save_info(
    patient_id integer, hist integer, exam integer, patient_type integer,
    start_time timestamp, duration integer, decision integer, problem integer,
    cpt_code text, cpt_info text, icd_code text, icd_info text, spt_code text, spt_info text,
    _ink integer, doctor_in text, comments text, status integer, note_text text,
    OUT str_result text, OUT bill_id integer)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
#variable_conflict use_variable
BEGIN
    str_result := coalesce(
        bill_refusal(hist, exam, patient_type, start_time, duration, decision, problem,
                     cpt_code, cpt_info, icd_code, icd_info, spt_code, spt_info, comments),
        too_long(doctor_in, 200, 'doctor''s name'), too_long(note_text, 100000, 'note'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    INSERT INTO table_bills (patient_id, hist, exam, patient_type, start_time, duration,
                             decision, problem, comments, cpt_code, cpt_info, icd_code,
                             icd_info, spt_code, spt_info, _ink, note_text, user_id, doctor_in,
                             closed_at, status)
    VALUES (patient_id, coalesce(hist, 0), coalesce(exam, 0), coalesce(patient_type, 0),
            date_trunc('minute', start_time), coalesce(duration, 0), coalesce(decision, 0),
            coalesce(problem, 0), coalesce(comments, ''), coalesce(btrim(cpt_code), ''),
            coalesce(cpt_info, ''), coalesce(btrim(icd_code), ''), coalesce(icd_info, ''),
            coalesce(btrim(spt_code), ''), coalesce(spt_info, ''),
            CASE WHEN _ink = 1 THEN 1 ELSE 0 END,
            CASE WHEN _ink = 1 THEN '' ELSE coalesce(note_text, '') END,
            (SELECT v.user_id FROM session_viewer() v), bill_writer_name(), localtimestamp(3),
            0)
    RETURNING table_bills.bill_id INTO bill_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_save_info(integer, integer, integer, integer, timestamp,
                                            integer, integer, integer, text, text, text, text,
                                            text, text, integer, text, text, integer, text)
    TO quillchart_medical;

-- The handwritten note of a bill just saved with _ink set; only its writer sets it, once.
CREATE FUNCTION sp_bill_save_info_ink(bill_id integer, note_image bytea) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    bill table_bills := visible_bill(bill_id);
BEGIN
    IF bill.bill_id IS NULL THEN
        RAISE EXCEPTION 'The bill was not found.';
    END IF;
    IF bill.user_id IS DISTINCT FROM (SELECT v.user_id FROM session_viewer() v) THEN
        RAISE EXCEPTION 'permission denied for bill' USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF bill._ink <> 1 OR bill.note_image IS NOT NULL THEN
        RAISE EXCEPTION 'The bill''s note cannot take handwriting.';
    END IF;
    IF octet_length(note_image) > 20000000 THEN
        RAISE EXCEPTION 'The handwritten note may have at most 20000000 bytes.';
    END IF;
    UPDATE table_bills b SET note_image = nullif(note_image, ''::bytea) WHERE b.bill_id = bill_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_save_info_ink(integer, bytea) TO quillchart_medical;

-- Corrects the levels, times, codes and complaint of a bill; the note, the writer and the
-- status stay.
CREATE FUNCTION sp_bill_update_info(
    bill_id integer, hist integer, exam integer, patient_type integer, start_time timestamp,
    duration integer, decision integer, problem integer, cpt_code text, cpt_info text,
    icd_code text, icd_info text, spt_code text, spt_info text, comments text,
    OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    str_result := coalesce(
        bill_refusal(hist, exam, patient_type, start_time, duration, decision, problem,
                     cpt_code, cpt_info, icd_code, icd_info, spt_code, spt_info, comments), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF (visible_bill(bill_id)).bill_id IS NULL THEN
        str_result := 'The bill was not found.';
        RETURN;
    END IF;
    UPDATE table_bills b SET
        hist = coalesce(hist, 0), exam = coalesce(exam, 0),
        patient_type = coalesce(patient_type, 0), start_time = date_trunc('minute', start_time),
        duration = coalesce(duration, 0), decision = coalesce(decision, 0),
        problem = coalesce(problem, 0), comments = coalesce(comments, ''),
        cpt_code = coalesce(btrim(cpt_code), ''), cpt_info = coalesce(cpt_info, ''),
        icd_code = coalesce(btrim(icd_code), ''), icd_info = coalesce(icd_info, ''),
        spt_code = coalesce(btrim(spt_code), ''), spt_info = coalesce(spt_info, '')
    WHERE b.bill_id = bill_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_update_info(integer, integer, integer, integer, timestamp,
                                              integer, integer, integer, text, text, text, text,
                                              text, text, text)
    TO quillchart_medical, quillchart_office;

-- Deletes a bill not yet billed. A doctor deletes only the bills the doctor wrote.
CREATE FUNCTION sp_bill_delete(bill_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    bill table_bills := visible_bill(bill_id);
    viewer record;
BEGIN
    IF bill.bill_id IS NULL THEN
        str_result := 'The bill was not found.';
        RETURN;
    END IF;
    SELECT * INTO viewer FROM session_viewer();
    IF NOT viewer.sees_all AND bill.user_id IS DISTINCT FROM viewer.user_id THEN
        RAISE EXCEPTION 'permission denied for function sp_bill_delete'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF bill.status = 1 THEN
        str_result := 'The bill was billed already and cannot be deleted.';
        RETURN;
    END IF;
    DELETE FROM table_bills b WHERE b.bill_id = bill_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_delete(integer) TO quillchart_medical, quillchart_office;

-- Finishes a bill: it leaves the open lists. Finishing a billed bill again changes nothing.
CREATE FUNCTION sp_bill_set_as_billed(bill_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    IF (visible_bill(bill_id)).bill_id IS NULL THEN
        str_result := 'The bill was not found.';
        RETURN;
    END IF;
    UPDATE table_bills b SET status = 1 WHERE b.bill_id = bill_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_set_as_billed(integer) TO quillchart_medical, quillchart_office;

-- Marks an open bill as written into the outside billing product; it stays on the lists.
CREATE FUNCTION sp_bill_set_as_waiting(bill_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    bill table_bills := visible_bill(bill_id);
BEGIN
    IF bill.bill_id IS NULL THEN
        str_result := 'The bill was not found.';
        RETURN;
    END IF;
    IF bill.status = 1 THEN
        str_result := 'The bill was billed already.';
        RETURN;
    END IF;
    UPDATE table_bills b SET status = 10 WHERE b.bill_id = bill_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_set_as_waiting(integer) TO quillchart_office;

-- The open bills (status 0 and 10) the caller may see, by start time. list_user_type 2
-- narrows them to the bills list_user_id wrote (a doctor's own list); any other type lists
-- them all. With date_flag 1 only bills that start on the_date. The arguments only narrow:
-- what the caller may not see never shows.
CREATE FUNCTION sp_bill_select_list_to_show_in_desktop(list_user_id integer,
                                                       list_user_type integer,
                                                       date_flag integer, the_date date)
    RETURNS TABLE (bill_id integer, patient_id integer, last_name text, first_name text,
                   middle_name text, start_time timestamp(0))
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    viewer record;
    by_date boolean := date_flag = 1 AND the_date IS NOT NULL;
BEGIN
    SELECT * INTO viewer FROM session_viewer();
    IF viewer.user_id IS NULL THEN
        RETURN;
    END IF;
    RETURN QUERY
    SELECT b.bill_id, b.patient_id, p.last_name, p.first_name, p.middle_name, b.start_time
    FROM table_bills b
    JOIN table_patients p ON p.patient_id = b.patient_id
    WHERE b.status IN (0, 10)
      AND (list_user_type IS DISTINCT FROM 2 OR b.user_id = list_user_id)
      AND (NOT by_date OR (b.start_time >= the_date AND b.start_time < the_date + 1))
      AND (viewer.sees_all OR p.owner_user_id = viewer.user_id OR p.open_file = 1
           OR EXISTS (SELECT 1 FROM table_patient_sharing s
                      WHERE s.patient_id = p.patient_id AND s.doctor_id = viewer.user_id))
    ORDER BY b.start_time, b.bill_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_bill_select_list_to_show_in_desktop(integer, integer, integer, date)
    TO quillchart_medical, quillchart_office;

-- One bill with its patient's name, birth date and sex; no row when it is not there for
-- the caller.
CREATE FUNCTION sp_dx_select_detail(the_bill_id integer)
    RETURNS TABLE (bill_id integer, patient_id integer, hist integer, exam integer,
                   patient_type integer, start_time timestamp(0), duration integer,
                   decision integer, problem integer, comments text, cpt_code text,
                   cpt_info text, icd_code text, icd_info text, spt_code text, spt_info text,
                   _ink integer, note_image bytea, note_text text, doctor_in text,
                   closed_at timestamp(3), status integer, first_name text, middle_name text,
                   last_name text, dob timestamp(0), sex integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    bill table_bills := visible_bill(the_bill_id);
BEGIN
    IF bill.bill_id IS NULL THEN
        RETURN;
    END IF;
    RETURN QUERY
    SELECT b.bill_id, b.patient_id, b.hist, b.exam, b.patient_type, b.start_time, b.duration,
           b.decision, b.problem, b.comments, b.cpt_code, b.cpt_info, b.icd_code, b.icd_info,
           b.spt_code, b.spt_info, b._ink, b.note_image, b.note_text, b.doctor_in,
           b.closed_at, b.status, p.first_name, p.middle_name, p.last_name,
           p.dob::timestamp(0), p.sex
    FROM table_bills b JOIN table_patients p ON p.patient_id = b.patient_id
    WHERE b.bill_id = the_bill_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_dx_select_detail(integer) TO quillchart_medical, quillchart_office;

-- A patient's insurance as the bill detail shows it, the primary company first; no rows
-- for a patient the caller may not see.
CREATE FUNCTION sp_insurance_select_info_to_show_in_billing(the_patient_id integer)
    RETURNS TABLE (default_comp integer, _name text, insurance_number text, exp_date text,
                   _name_1 text, insured_name text, co_pay text, percent text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT i.default_comp, c._name, i.insurance_number, i.exp_date,
               coalesce((ARRAY['Self', 'Spouse', 'Child'])[i.patient_relationship_to_insured + 1],
                        'Other'),
               i.insured_name, i.co_pay, i.percent
        FROM table_patient_insurance i
        JOIN table_ins_companies c ON c._id = i.insurance_company_id
        WHERE i.patient_id = the_patient_id
        ORDER BY i.default_comp DESC, lower(c._name), i.insurance_number;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_insurance_select_info_to_show_in_billing(integer)
    TO quillchart_medical, quillchart_office;
