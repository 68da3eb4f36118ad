-- Appointments, as far as the patient record reads them: a patient's coming appointments
-- for the summary, and the visits the advanced search asks about. Booking, the day sheets
-- and the statuses' names come with the schedule.
--
-- A visit is an appointment the doctor has closed (status 5): the patient was seen that day.

CREATE TABLE table_appointments (
    appointment_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    patient_id integer NOT NULL REFERENCES table_patients ON DELETE CASCADE,
    doctor_id integer NOT NULL REFERENCES table_users,
    a_date date NOT NULL,
    a_time time(0) NOT NULL,
    status integer NOT NULL DEFAULT 1,
    comments text NOT NULL DEFAULT '',
    created_at timestamp(3) NOT NULL DEFAULT localtimestamp
);
CREATE INDEX table_appointments_patient ON table_appointments (patient_id, a_date);
CREATE INDEX table_appointments_day ON table_appointments (a_date, doctor_id);
CREATE INDEX table_appointments_visits ON table_appointments (a_date, patient_id) WHERE status = 5;

-- The patient's appointments from today on, soonest first, with the doctor's name.
CREATE FUNCTION sp_appointment_get_by_patient_id(the_patient_id integer)
    RETURNS TABLE (a_date date, a_time timestamp(0), doctor_id integer, status integer,
                   comments text, last_name text, first_name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_patient_access(the_patient_id) THEN
        RETURN QUERY
        SELECT ap.a_date, ap.a_date + ap.a_time, ap.doctor_id, ap.status, ap.comments,
               u.last_name, u.first_name
        FROM table_appointments ap
        JOIN table_users u ON u.user_id = ap.doctor_id
        WHERE ap.patient_id = the_patient_id AND ap.a_date >= current_date
        ORDER BY ap.a_date, ap.a_time;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_appointment_get_by_patient_id(integer)
    TO quillchart_medical, quillchart_office;
