-- The front desk's schedule: booking, moving through the states of an appointment, the
-- doctors' weekly day-sheet templates and out-of-office periods, and the day schedule the
-- server builds from them.
--
-- Office staff book and change appointments of any doctor and edit any doctor's template
-- and out periods; a doctor reads and edits only their own template and out periods. Every
-- booking is decided here under a lock per doctor and day, so that two desks booking the
-- last place of a slot at the same moment get one booking and one refusal.
--
-- A template slot is a time of a week day (1 = Sunday ... 7 = Saturday) and the number of
-- patients it takes. A time outside the template takes one patient; such a booking shows
-- as not scheduled. Booking inside an out period is allowed (the desk asks first) and shows
-- marked.

CREATE TABLE table_schedule_templates (
    user_id integer NOT NULL REFERENCES table_users ON DELETE CASCADE,
    week_day integer NOT NULL CHECK (week_day BETWEEN 1 AND 7),
    a_time time(0) NOT NULL,
    patient_amount integer NOT NULL CHECK (patient_amount BETWEEN 1 AND 99),
    PRIMARY KEY (user_id, week_day, a_time)
);

-- A period runs from its begin up to, not including, its end; it may span midnight and days.
CREATE TABLE table_user_out_periods (
    user_id integer NOT NULL REFERENCES table_users ON DELETE CASCADE,
    date_time_begin timestamp(0) NOT NULL,
    date_time_end timestamp(0) NOT NULL,
    code text NOT NULL DEFAULT '',
    CHECK (date_time_end > date_time_begin),
    PRIMARY KEY (user_id, date_time_begin, date_time_end)
);
CREATE INDEX table_user_out_periods_end ON table_user_out_periods (user_id, date_time_end);

-- The desk names an appointment by patient, doctor, day and time, so that is one row.
CREATE UNIQUE INDEX table_appointments_slot
    ON table_appointments (doctor_id, a_date, a_time, patient_id);

-- Who may read and edit a doctor's template and out periods: office staff any doctor's, a
-- doctor their own. Anything else is refused with "permission denied"; false when the id is
-- no doctor's.
CREATE FUNCTION check_schedule_access(the_user_id integer) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    viewer record;
BEGIN
    SELECT * INTO viewer FROM session_viewer();
    IF viewer.user_id IS NULL OR (NOT viewer.sees_all AND viewer.user_id IS DISTINCT FROM the_user_id) THEN
        RAISE EXCEPTION 'permission denied for the schedule of user %', the_user_id
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN EXISTS (SELECT 1 FROM table_users u WHERE u.user_id = the_user_id AND u.user_type = 2);
END
$$;

-- True when the doctor is out of the office at that moment.
CREATE FUNCTION doctor_out_at(the_doctor_id integer, moment timestamp) RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM table_user_out_periods o
                   WHERE o.user_id = the_doctor_id AND o.date_time_end > moment
                     AND o.date_time_begin <= moment)
$$;

-- The week day of a date as the templates number it: 1 = Sunday ... 7 = Saturday.
CREATE FUNCTION template_week_day(day date) RETURNS integer
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
    AS $$ SELECT extract(dow FROM day)::integer + 1 $$;

-- Appointments ------------------------------------------------------------------------

CREATE TYPE patient_names AS (last_name text, first_name text);

-- The day schedule of one doctor, or of every doctor for 0: each place of the template's
-- slots, filled by its bookings or empty (patient_id 0), and the bookings at other times.
-- scheduled: 1 for a booking that holds a place of the template, 0 for one beyond it.
-- second_color: 1 for an empty place while the doctor is out, 2 for a booking while the
-- doctor is out, else 0.
CREATE FUNCTION sp_appointment_get_schedule(the_doctor_id integer, the_date date)
    RETURNS TABLE (a_date timestamp(0), a_time timestamp(0), patient_id integer,
                   doctor_id integer, last_name text, first_name text, comments text,
                   appointment_status_code text, last_name_1 text, status integer,
                   scheduled integer, second_color integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    -- One statement with the week day and the out periods joined in, so that its plan is
    -- kept between calls and no helper runs per row.
    RETURN QUERY
    WITH doctors AS (
        SELECT u.user_id, u.last_name FROM table_users u
        WHERE u.user_type = 2 AND ($1 = 0 OR u.user_id = $1)
    ),
    slots AS (
        SELECT t.user_id, t.a_time, t.patient_amount
        FROM table_schedule_templates t JOIN doctors d ON d.user_id = t.user_id
        WHERE t.week_day = extract(dow FROM $2)::integer + 1
    ),
    booked AS (
        SELECT ap.appointment_id, ap.doctor_id, ap.a_time, ap.patient_id, ap.status,
               ap.comments, (p.names).last_name, (p.names).first_name,
               row_number() OVER (PARTITION BY ap.doctor_id, ap.a_time
                                  ORDER BY ap.appointment_id) AS place
        FROM table_appointments ap
        JOIN doctors d ON d.user_id = ap.doctor_id
        -- A look-up per booking: a day holds a few hundred of the many patients.
        CROSS JOIN LATERAL (SELECT (SELECT row(pt.last_name, pt.first_name)::patient_names
                                    FROM table_patients pt
                                    WHERE pt.patient_id = ap.patient_id) AS names) p
        WHERE ap.a_date = $2
    ),
    places AS (
        SELECT b.appointment_id, b.doctor_id, b.a_time, b.patient_id, b.status, b.comments,
               b.last_name, b.first_name,
               (s.user_id IS NOT NULL AND b.place <= s.patient_amount) AS in_template
        FROM booked b
        LEFT JOIN slots s ON s.user_id = b.doctor_id AND s.a_time = b.a_time
        UNION ALL
        SELECT NULL, s.user_id, s.a_time, 0, 0, '', '', '', true
        FROM slots s
        CROSS JOIN LATERAL generate_series(
            (SELECT count(*) FROM booked b
             WHERE b.doctor_id = s.user_id AND b.a_time = s.a_time)::integer + 1,
            s.patient_amount)
    ),
    periods AS (
        SELECT o.user_id, o.date_time_begin, o.date_time_end
        FROM table_user_out_periods o JOIN doctors d ON d.user_id = o.user_id
        WHERE o.date_time_end > $2::timestamp AND o.date_time_begin < $2 + 1
    )
    SELECT $2::timestamp(0), ($2 + pl.a_time)::timestamp(0), pl.patient_id, pl.doctor_id,
           pl.last_name, pl.first_name, pl.comments,
           coalesce(sc.appointment_status_code, ''), d.last_name, pl.status,
           CASE WHEN pl.patient_id <> 0 AND pl.in_template THEN 1 ELSE 0 END,
           CASE WHEN NOT EXISTS (SELECT 1 FROM periods o
                                 WHERE o.user_id = pl.doctor_id
                                   AND o.date_time_begin <= $2 + pl.a_time
                                   AND o.date_time_end > $2 + pl.a_time) THEN 0
                WHEN pl.patient_id = 0 THEN 1 ELSE 2 END
    FROM places pl
    JOIN doctors d ON d.user_id = pl.doctor_id
    LEFT JOIN table_appointment_status_codes sc ON sc.status = pl.status
    ORDER BY pl.a_time, d.last_name, pl.doctor_id, pl.patient_id = 0, pl.appointment_id;
END
$$;
GRANT EXECUTE ON FUNCTION sp_appointment_get_schedule(integer, date) TO quillchart_office;

-- Books a patient with a doctor. Refused: a day before today, the patient already booked
-- with the doctor at that time, or every place of the time taken (a time outside the
-- template has one place). The lock makes the count and the insert one step per doctor and
-- day, whatever other sessions do at the same moment.
CREATE FUNCTION sp_appointment_book_appointment(doctor_id integer, patient_id integer,
                                                a_date timestamp, a_time timestamp,
                                                comments text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
DECLARE
    day date := a_date::date;
    at time(0) := a_time::time(0);
    places integer;
    taken integer;
BEGIN
    str_result := coalesce(too_long(comments, 100, 'comments'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF day IS NULL OR at IS NULL THEN
        str_result := 'Please give the date and the time of the appointment.';
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM table_users u
                   WHERE u.user_id = sp_appointment_book_appointment.doctor_id
                     AND u.user_type = 2) THEN
        str_result := 'Doctor not found.';
        RETURN;
    END IF;
    IF NOT check_patient_access(sp_appointment_book_appointment.patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    IF day < current_date THEN
        str_result := 'Sorry, you cannot make an Appointment in a passed date.';
        RETURN;
    END IF;

    PERFORM pg_advisory_xact_lock(sp_appointment_book_appointment.doctor_id,
                                  day - date '2000-01-01');

    IF EXISTS (SELECT 1 FROM table_appointments ap
               WHERE ap.doctor_id = sp_appointment_book_appointment.doctor_id
                 AND ap.a_date = day AND ap.a_time = at
                 AND ap.patient_id = sp_appointment_book_appointment.patient_id) THEN
        str_result := 'The patient has an appointment with this doctor at this time already.';
        RETURN;
    END IF;
    SELECT t.patient_amount INTO places FROM table_schedule_templates t
    WHERE t.user_id = sp_appointment_book_appointment.doctor_id
      AND t.week_day = template_week_day(day) AND t.a_time = at;
    SELECT count(*) INTO taken FROM table_appointments ap
    WHERE ap.doctor_id = sp_appointment_book_appointment.doctor_id
      AND ap.a_date = day AND ap.a_time = at;
    IF taken >= coalesce(places, 1) THEN
        str_result := format('The doctor is fully booked at %s. Please choose another time.',
                             to_char(at, 'HH24:MI'));
        RETURN;
    END IF;
    INSERT INTO table_appointments (patient_id, doctor_id, a_date, a_time, status, comments)
    VALUES (sp_appointment_book_appointment.patient_id,
            sp_appointment_book_appointment.doctor_id, day, at, 1, coalesce(comments, ''));
END
$$;
GRANT EXECUTE ON FUNCTION sp_appointment_book_appointment(integer, integer, timestamp, timestamp, text)
    TO quillchart_office;

-- The appointment a desk names, locked for a change: its key and status, or nothing.
-- A closed one (status 5) and one of a passed day are refused with the given texts.
CREATE FUNCTION appointment_for_change(the_patient_id integer, the_doctor_id integer,
                                       the_day timestamp, the_time timestamp,
                                       closed_text text, OUT appointment_id integer,
                                       OUT refusal text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
DECLARE
    target record;
BEGIN
    refusal := '';
    IF NOT check_patient_access(the_patient_id) THEN
        refusal := 'Appointment not found.';
        RETURN;
    END IF;
    SELECT ap.appointment_id, ap.status, ap.a_date INTO target FROM table_appointments ap
    WHERE ap.patient_id = the_patient_id AND ap.doctor_id = the_doctor_id
      AND ap.a_date = the_day::date AND ap.a_time = the_time::time(0)
    FOR UPDATE;
    IF NOT FOUND THEN
        refusal := 'Appointment not found.';
    ELSIF target.a_date < current_date THEN
        refusal := 'You cannot modify a passed Record';
    ELSIF target.status = 5 THEN
        refusal := closed_text;
    ELSE
        appointment_id := target.appointment_id;
    END IF;
END
$$;

-- Check-in and check-out: the desk moves an open appointment between status 1 and 2.
CREATE FUNCTION sp_appointment_set_status(patient_id integer, doctor_id integer,
                                          a_date timestamp, a_time timestamp, status integer,
                                          OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
DECLARE
    key integer;
BEGIN
    IF status IS NULL OR status NOT IN (1, 2) THEN
        str_result := 'You can not modify this Appointment.';
        RETURN;
    END IF;
    SELECT a.appointment_id, a.refusal INTO key, str_result
    FROM appointment_for_change(patient_id, doctor_id, a_date, a_time,
                                'You can not modify this Appointment.') a;
    IF str_result = '' THEN
        UPDATE table_appointments ap SET status = sp_appointment_set_status.status
        WHERE ap.appointment_id = key;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_appointment_set_status(integer, integer, timestamp, timestamp, integer)
    TO quillchart_office;

CREATE FUNCTION sp_appointment_del(patient_id integer, doctor_id integer, a_date timestamp,
                                   a_time timestamp, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
DECLARE
    key integer;
BEGIN
    SELECT a.appointment_id, a.refusal INTO key, str_result
    FROM appointment_for_change(patient_id, doctor_id, a_date, a_time,
                                'You can not remove this Appointment.') a;
    IF str_result = '' THEN
        DELETE FROM table_appointments ap WHERE ap.appointment_id = key;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_appointment_del(integer, integer, timestamp, timestamp)
    TO quillchart_office;

CREATE FUNCTION sp_appointment_set_comments(patient_id integer, doctor_id integer,
                                            a_date timestamp, a_time timestamp, comments text,
                                            OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
DECLARE
    key integer;
BEGIN
    str_result := coalesce(too_long(comments, 100, 'comments'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    SELECT a.appointment_id, a.refusal INTO key, str_result
    FROM appointment_for_change(patient_id, doctor_id, a_date, a_time,
                                'You can not modify this Appointment.') a;
    IF str_result = '' THEN
        UPDATE table_appointments ap SET comments = coalesce(sp_appointment_set_comments.comments, '')
        WHERE ap.appointment_id = key;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_appointment_set_comments(integer, integer, timestamp, timestamp, text)
    TO quillchart_office;

-- "OUT" while the doctor is out of the office at that moment, else empty.
CREATE FUNCTION sp_user_is_out_of_office_at_this_time(doctor_id integer, date_time timestamp,
                                                      OUT str_result text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT CASE WHEN doctor_out_at($1, $2::timestamp(0)) THEN 'OUT' ELSE '' END
$$;
GRANT EXECUTE ON FUNCTION sp_user_is_out_of_office_at_this_time(integer, timestamp)
    TO quillchart_office, quillchart_medical;

-- The booking panel's search: visible patients whose names begin with the given texts
-- (without regard to case), born on the given day when use_dob is 1. At most 200 rows.
CREATE FUNCTION sp_patient_select_list_for_schedule(search_last_name text,
                                                    search_first_name text,
                                                    search_dob timestamp, use_dob integer)
    RETURNS TABLE (patient_id integer, last_name text, first_name text, dob timestamp(0),
                   file_id text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    last_text text := lower(btrim(coalesce(check_length($1, 20, 'last name'), '')));
    first_text text := lower(btrim(coalesce(check_length($2, 20, 'first name'), '')));
BEGIN
    RETURN QUERY
    SELECT p.patient_id, p.last_name, p.first_name, p.dob::timestamp(0), p.file_id
    FROM table_patients p
    WHERE left(lower(p.last_name), length(last_text)) = last_text
      AND left(lower(p.first_name), length(first_text)) = first_text
      AND (coalesce($4, 0) <> 1 OR p.dob = $3::date)
      AND patient_visible(p.patient_id)
    ORDER BY lower(p.last_name), lower(p.first_name), p.patient_id
    LIMIT 200;
END
$$;
GRANT EXECUTE ON FUNCTION sp_patient_select_list_for_schedule(text, text, timestamp, integer)
    TO quillchart_office;

-- Templates and out periods -----------------------------------------------------------

-- Adds a slot, or gives an existing one the new number of appointments.
CREATE FUNCTION sp_schedule_add_template_by_doctor(user_id integer, a_time timestamp,
                                                   week_day integer, patient_amount integer,
                                                   OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := '';
    IF NOT check_schedule_access(user_id) THEN
        str_result := 'Doctor not found.';
    ELSIF week_day IS NULL OR week_day NOT BETWEEN 1 AND 7 THEN
        str_result := 'The week day must be from 1 (Sunday) to 7 (Saturday).';
    ELSIF a_time IS NULL THEN
        str_result := 'Please give the time.';
    ELSIF patient_amount IS NULL OR patient_amount < 1 THEN
        str_result := 'Please enter a number bigger than 0';
    ELSIF patient_amount > 99 THEN
        str_result := 'The number of appointments may be at most 99.';
    ELSE
        INSERT INTO table_schedule_templates AS t (user_id, week_day, a_time, patient_amount)
        VALUES ($1, $3, $2::time(0), $4)
        ON CONFLICT ON CONSTRAINT table_schedule_templates_pkey
        DO UPDATE SET patient_amount = excluded.patient_amount;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_schedule_add_template_by_doctor(integer, timestamp, integer, integer)
    TO quillchart_office, quillchart_medical;

CREATE FUNCTION sp_schedule_del_template_by_doctor(user_id integer, a_time timestamp,
                                                   week_day integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := '';
    IF NOT check_schedule_access(user_id) THEN
        str_result := 'Doctor not found.';
        RETURN;
    END IF;
    DELETE FROM table_schedule_templates t
    WHERE t.user_id = $1 AND t.week_day = $3 AND t.a_time = $2::time(0);
    IF NOT FOUND THEN
        str_result := 'Record not found.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_schedule_del_template_by_doctor(integer, timestamp, integer)
    TO quillchart_office, quillchart_medical;

-- Sets a week day's slots to a copy of another day's.
CREATE FUNCTION sp_schedule_duplicate_template(user_id integer, week_day integer,
                                               like_week_day integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := '';
    IF NOT check_schedule_access(user_id) THEN
        str_result := 'Doctor not found.';
    ELSIF week_day IS NULL OR like_week_day IS NULL OR week_day NOT BETWEEN 1 AND 7
          OR like_week_day NOT BETWEEN 1 AND 7 THEN
        str_result := 'The week day must be from 1 (Sunday) to 7 (Saturday).';
    ELSIF week_day = like_week_day THEN
        str_result := 'You cannot duplicate the same Day to the same Day';
    ELSE
        DELETE FROM table_schedule_templates t WHERE t.user_id = $1 AND t.week_day = $2;
        INSERT INTO table_schedule_templates (user_id, week_day, a_time, patient_amount)
        SELECT t.user_id, $2, t.a_time, t.patient_amount FROM table_schedule_templates t
        WHERE t.user_id = $1 AND t.week_day = $3;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_schedule_duplicate_template(integer, integer, integer)
    TO quillchart_office, quillchart_medical;

-- The number of open appointments (any status but closed) of the doctor in the period.
CREATE FUNCTION sp_schedule_check_period(user_id integer, date_time_begin timestamp,
                                         date_time_end timestamp)
    RETURNS TABLE (appointments integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF NOT check_schedule_access($1) THEN
        RETURN QUERY SELECT 0;
        RETURN;
    END IF;
    RETURN QUERY
    SELECT count(*)::integer FROM table_appointments ap
    WHERE ap.doctor_id = $1 AND ap.status <> 5
      AND ap.a_date BETWEEN $2::date AND $3::date
      AND ap.a_date + ap.a_time >= $2 AND ap.a_date + ap.a_time < $3;
END
$$;
GRANT EXECUTE ON FUNCTION sp_schedule_check_period(integer, timestamp, timestamp)
    TO quillchart_office, quillchart_medical;

CREATE FUNCTION sp_schedule_add_user_out_period(user_id integer, date_time_begin timestamp,
                                                date_time_end timestamp, code text,
                                                OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := coalesce(too_long(code, 100, 'comments'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF NOT check_schedule_access($1) THEN
        str_result := 'Doctor not found.';
    ELSIF $2 IS NULL OR $3 IS NULL OR $3::timestamp(0) <= $2::timestamp(0) THEN
        str_result := 'Invalid Period.';
    ELSE
        INSERT INTO table_user_out_periods (user_id, date_time_begin, date_time_end, code)
        VALUES ($1, $2, $3, btrim(coalesce($4, '')))
        ON CONFLICT DO NOTHING;
        IF NOT FOUND THEN
            str_result := 'This period exists already.';
        END IF;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_schedule_add_user_out_period(integer, timestamp, timestamp, text)
    TO quillchart_office, quillchart_medical;

CREATE FUNCTION sp_schedule_del_user_out_period(user_id integer, date_time_begin timestamp,
                                                date_time_end timestamp, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := '';
    IF NOT check_schedule_access($1) THEN
        str_result := 'Doctor not found.';
        RETURN;
    END IF;
    DELETE FROM table_user_out_periods o
    WHERE o.user_id = $1 AND o.date_time_begin = $2::timestamp(0)
      AND o.date_time_end = $3::timestamp(0);
    IF NOT FOUND THEN
        str_result := 'Record not found.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_schedule_del_user_out_period(integer, timestamp, timestamp)
    TO quillchart_office, quillchart_medical;

CREATE FUNCTION sp_schedule_select_template(user_id integer, week_day integer)
    RETURNS TABLE (a_time time(0), patient_amount integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_schedule_access($1) THEN
        RETURN QUERY
        SELECT t.a_time, t.patient_amount FROM table_schedule_templates t
        WHERE t.user_id = $1 AND t.week_day = $2
        ORDER BY t.a_time;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_schedule_select_template(integer, integer)
    TO quillchart_office, quillchart_medical;

CREATE FUNCTION sp_schedule_select_doctor_out_information(user_id integer)
    RETURNS TABLE (date_time_begin timestamp(0), date_time_end timestamp(0), code text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_schedule_access($1) THEN
        RETURN QUERY
        SELECT o.date_time_begin, o.date_time_end, o.code FROM table_user_out_periods o
        WHERE o.user_id = $1
        ORDER BY o.date_time_begin, o.date_time_end;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_schedule_select_doctor_out_information(integer)
    TO quillchart_office, quillchart_medical;
