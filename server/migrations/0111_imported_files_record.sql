-- Imported files: the record of what fileimportsvc stored, and the permits that govern the
-- intake functions.
--
-- * The service removes a file from its folder only after the server has stored it. When it
--   is stopped between the two, the file is still there at the next scan; if the front desk
--   has filed or deleted the waiting row meanwhile, the waiting table no longer knows the
--   bytes. table_impo_file_stored keeps, apart from the waiting table, what each store call
--   took: the bytes' SHA-256, the file's name and extension as on disk, and its size and
--   modification time as the service saw them. A file that matches a record in all of these
--   is that same folder entry left behind: the call answers already_stored = 1 and the
--   service removes it. The same bytes dropped again as a new file have a new modification
--   time and are a new import.
-- * Records older than 90 days are removed by the store call itself; a service stopped for
--   longer than that imports its leftovers again, and the front desk deletes the second copy.
-- * The record is read only inside the store call; no function shows it.
-- * Permits: reading the waiting list and a file is "patient documents read" (22); filing a
--   file into a patient's documents, and the service's store and check calls, are
--   "patient documents add/edit" (23), so the service's login needs permit 23; deleting a
--   waiting file is "patient documents delete" (24); the patient list to file into is
--   "patient file read" (5).

CREATE TABLE table_impo_file_stored (
    stored_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    content_hash bytea NOT NULL,
    file_name text NOT NULL,
    file_extension text NOT NULL,
    file_size bigint NOT NULL,
    file_mtime_ns bigint NOT NULL,
    datetime_stored timestamptz NOT NULL,
    user_id integer REFERENCES table_users ON DELETE SET NULL,
    UNIQUE (content_hash, file_name, file_extension, file_size, file_mtime_ns)
);
CREATE INDEX table_impo_file_stored_age ON table_impo_file_stored (datetime_stored);

DROP FUNCTION sp_imported_files_import_file(text, text, bytea);

-- Stores one file of the watched folder whole. name and extension are as on disk;
-- file_size and file_mtime_ns (nanoseconds since 1970-01-01 UTC) as the service read them.
-- already_stored = 1: nothing new was stored, because these bytes are waiting already or
-- this very file was stored before; the caller removes it from the folder. Without a
-- modification time only the waiting table is consulted and nothing is recorded.
CREATE FUNCTION sp_imported_files_import_file(name text, extension text, content bytea,
                                              file_size bigint, file_mtime_ns bigint,
                                              OUT already_stored integer, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    SET TimeZone FROM CURRENT
AS $$
#variable_conflict use_variable
DECLARE
    the_extension text := upper(btrim(coalesce(extension, '')));
    the_hash bytea;
    the_user integer;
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
    IF file_size IS NOT NULL AND file_size <> length(content) THEN
        str_result := 'The file size does not match the content sent.';
        RETURN;
    END IF;
    the_hash := sha256(content);
    the_user := (SELECT u.user_id FROM table_users u WHERE u.login_name = session_user);

    DELETE FROM table_impo_file_stored s WHERE s.datetime_stored < now() - interval '90 days';
    IF file_mtime_ns IS NOT NULL AND EXISTS (
            SELECT 1 FROM table_impo_file_stored s
            WHERE s.content_hash = the_hash AND s.file_name = name
              AND s.file_extension = extension AND s.file_size = length(content)
              AND s.file_mtime_ns = file_mtime_ns) THEN
        already_stored := 1;
        str_result := '';
        RETURN;
    END IF;

    IF EXISTS (SELECT 1 FROM table_impo_file f WHERE f.content_hash = the_hash) THEN
        already_stored := 1;
    ELSIF EXISTS (SELECT 1 FROM table_impo_file f
                  WHERE f.file_name = name AND f.file_extension = the_extension) THEN
        str_result := 'There exists a file with same name.' || chr(13) || chr(10)
            || 'Before process the new file the old one must be copy to the patient records '
            || 'or removed from the temporal table.';
        RETURN;
    ELSE
        INSERT INTO table_impo_file (file_name, file_extension, datetime_imported, content,
                                     content_hash, user_id)
        VALUES (name, the_extension, localtimestamp, content, the_hash, the_user)
        ON CONFLICT (content_hash) DO NOTHING
        RETURNING file_id INTO new_id;
        IF new_id IS NULL THEN
            already_stored := 1;
        END IF;
    END IF;
    -- Recorded also when the bytes were waiting under another name: once that row is filed,
    -- this file left in the folder must still be known.
    IF file_mtime_ns IS NOT NULL THEN
        INSERT INTO table_impo_file_stored (content_hash, file_name, file_extension, file_size,
                                            file_mtime_ns, datetime_stored, user_id)
        VALUES (the_hash, name, extension, length(content), file_mtime_ns, now(), the_user)
        ON CONFLICT DO NOTHING;
    END IF;
    str_result := '';
END
$$;
GRANT EXECUTE ON FUNCTION sp_imported_files_import_file(text, text, bytea, bigint, bigint)
    TO quillchart_medical, quillchart_office;

INSERT INTO table_permit_functions (permit_no, function_signature) VALUES
    (5, 'sp_imported_files_select_patient_list()'),
    (22, 'sp_imported_files_select_waiting_list()'),
    (22, 'sp_imported_files_get_detail(integer)'),
    (23, 'sp_imported_files_check_if_exists(text,text)'),
    (23, 'sp_imported_files_import_file(text,text,bytea,bigint,bigint)'),
    (23, 'sp_imported_files_save_into_patient_file(integer,integer,integer,text,timestamp without time zone)'),
    (24, 'sp_imported_files_delete(integer)');
SELECT apply_permit_grants();
