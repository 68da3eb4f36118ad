-- Imported files: PDF, JPEG and RTF files that fileimportsvc takes from its watched folder
-- and keeps here until the front desk files them into a patient's documents or deletes them.
--
-- * A file is stored whole by one call, so a failed call leaves nothing behind. Its SHA-256
--   is unique among the waiting files: sending the same bytes again (the service stopped
--   after storing a file but before removing it from the folder) stores nothing and answers
--   already_stored = 1, so the service removes the file without a second row.
-- * A waiting file of the same name and extension but other bytes is refused: the front desk
--   deals with the first one before the second comes in.
-- * The waiting list is the practice's, not a patient's: staff logins (doctors and office)
--   list, read, file and delete it. Filing checks the patient as every document write does
--   (check_patient_access; a hidden patient answers as a missing one) and moves the bytes
--   into table_scanned_doc in the same statement that removes the waiting row.

CREATE TABLE table_impo_file (
    file_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    file_name text NOT NULL,
    file_extension text NOT NULL CHECK (file_extension IN ('PDF', 'JPG', 'JPEG', 'RTF')),
    datetime_imported timestamp(3) NOT NULL,
    content bytea NOT NULL,
    content_hash bytea NOT NULL UNIQUE,
    user_id integer REFERENCES table_users ON DELETE SET NULL
);
CREATE INDEX table_impo_file_name ON table_impo_file (file_name, file_extension);
CREATE INDEX table_impo_file_imported ON table_impo_file (datetime_imported, file_id);

-- The number of waiting files with this name and extension.
CREATE FUNCTION sp_imported_files_check_if_exists(name text, extension text, OUT result integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    PERFORM check_length(name, 255, 'file name');
    PERFORM check_length(extension, 10, 'file extension');
    SELECT count(*) INTO result FROM table_impo_file f
    WHERE f.file_name = name AND f.file_extension = upper(extension);
END
$$;
GRANT EXECUTE ON FUNCTION sp_imported_files_check_if_exists(text, text)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_imported_files_import_file(name text, extension text, content bytea,
                                              OUT already_stored integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
#variable_conflict use_variable
DECLARE
    the_extension text := upper(btrim(coalesce(extension, '')));
    the_hash bytea;
    new_id integer;
BEGIN
    already_stored := 0;
    str_result := coalesce(too_long(name, 255, 'file name'),
                           too_long(extension, 10, 'file extension'));
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF coalesce(btrim(name), '') = '' THEN
        str_result := 'The file name is empty.';
        RETURN;
    END IF;
    IF the_extension NOT IN ('PDF', 'JPG', 'JPEG', 'RTF') THEN
        str_result := 'Invalid file extension.';
        RETURN;
    END IF;
    IF content IS NULL OR length(content) = 0 THEN
        str_result := 'File has size 0';
        RETURN;
    END IF;
    IF length(content) > 50 * 1024 * 1024 THEN
        str_result := 'The file may have at most 52428800 bytes.';
        RETURN;
    END IF;
    the_hash := sha256(content);
    IF EXISTS (SELECT 1 FROM table_impo_file f WHERE f.content_hash = the_hash) THEN
        already_stored := 1;
        str_result := '';
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM table_impo_file f
               WHERE f.file_name = name AND f.file_extension = the_extension) THEN
        str_result := 'There exists a file with same name.' || chr(13) || chr(10)
            || 'Before process the new file the old one must be copy to the patient records '
            || 'or removed from the temporal table.';
        RETURN;
    END IF;
    INSERT INTO table_impo_file (file_name, file_extension, datetime_imported, content,
                                 content_hash, user_id)
    VALUES (name, the_extension, localtimestamp, content, the_hash,
            (SELECT u.user_id FROM table_users u WHERE u.login_name = session_user))
    ON CONFLICT (content_hash) DO NOTHING
    RETURNING file_id INTO new_id;
    IF new_id IS NULL THEN
        already_stored := 1;
    END IF;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_imported_files_import_file(text, text, bytea)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_imported_files_select_waiting_list()
    RETURNS TABLE (file_id integer, file_name text, file_extension text,
                   datetime_imported timestamp(3))
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT f.file_id, f.file_name, f.file_extension, f.datetime_imported
    FROM table_impo_file f
    ORDER BY f.datetime_imported, f.file_id
$$;
GRANT EXECUTE ON FUNCTION sp_imported_files_select_waiting_list()
    TO quillchart_medical, quillchart_office;

-- The content (first column); no row for a file no longer waiting.
CREATE FUNCTION sp_imported_files_get_detail(file_id integer)
    RETURNS TABLE (content bytea, file_extension text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT f.content, f.file_extension FROM table_impo_file f
    WHERE f.file_id = sp_imported_files_get_detail.file_id
$$;
GRANT EXECUTE ON FUNCTION sp_imported_files_get_detail(integer)
    TO quillchart_medical, quillchart_office;

-- Moves a waiting file into the patient's documents with a category and a document date.
-- The signature is the caller's initials, as for every filed document.
CREATE FUNCTION sp_imported_files_save_into_patient_file(file_id integer, patient_id integer,
                                                         _category integer, _file_sign text,
                                                         _date_time timestamp,
                                                         OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
#variable_conflict use_variable
DECLARE
    waiting table_impo_file;
    the_format text;
BEGIN
    str_result := too_long(_file_sign, 10, 'signature');
    IF str_result IS NOT NULL THEN
        RETURN;
    END IF;
    IF NOT valid_document_category(_category) THEN
        str_result := 'Invalid Category.';
        RETURN;
    END IF;
    SELECT * INTO waiting FROM table_impo_file f WHERE f.file_id = file_id FOR UPDATE;
    IF NOT FOUND THEN
        str_result := 'File not found, please refresh the table information.';
        RETURN;
    END IF;
    the_format := CASE WHEN waiting.file_extension = 'JPEG' THEN 'JPG'
                       ELSE waiting.file_extension END;
    IF _category % 100 = 40 AND the_format <> 'JPG' THEN
        str_result := 'Only Scanned documents (JPG files) can be marked as Unsigned.';
        RETURN;
    END IF;
    IF NOT check_patient_access(patient_id) THEN
        str_result := 'Patient not found.';
        RETURN;
    END IF;
    INSERT INTO table_scanned_doc (patient_id, _category, _format, _date_time, _file_sign,
                                   file_name, user_id, content)
    VALUES (patient_id, _category, the_format, coalesce(_date_time, localtimestamp),
            coalesce(session_initials(), ''),
            waiting.file_name || '.' || lower(waiting.file_extension),
            (SELECT v.user_id FROM session_viewer() v), waiting.content);
    DELETE FROM table_impo_file f WHERE f.file_id = waiting.file_id;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_imported_files_save_into_patient_file(integer, integer, integer,
                                                                   text, timestamp)
    TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_imported_files_delete(file_id integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    DELETE FROM table_impo_file f WHERE f.file_id = sp_imported_files_delete.file_id;
    IF NOT FOUND THEN
        str_result := 'File not found, please refresh the table information.';
        RETURN;
    END IF;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_imported_files_delete(integer) TO quillchart_medical, quillchart_office;

-- The patients a waiting file may be filed into: those the caller sees, by last name.
CREATE FUNCTION sp_imported_files_select_patient_list()
    RETURNS TABLE (patient_id integer, last_name text, first_name text, file_id text, dob date)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT p.patient_id, p.last_name, p.first_name, p.file_id, p.dob
    FROM table_patients p
    WHERE patient_visible(p.patient_id)
    ORDER BY p.last_name, p.first_name, p.patient_id
$$;
GRANT EXECUTE ON FUNCTION sp_imported_files_select_patient_list()
    TO quillchart_medical, quillchart_office;
