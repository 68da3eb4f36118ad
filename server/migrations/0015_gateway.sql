-- What the programs' connection needs of the server itself.

-- A write made of one statement runs in autocommit, in one round trip. A procedure that
-- refuses through str_result must leave nothing behind even when it wrote before refusing,
-- so such a call reads its row through this check: a refusal becomes an error, the server
-- undoes the whole statement, and the client reports the refusal's text unchanged.
-- Any login may call it; it reads and writes nothing.
CREATE FUNCTION procedure_accepted(str_result text) RETURNS boolean
    LANGUAGE plpgsql
AS $$
BEGIN
    IF coalesce(str_result, '') <> '' THEN
        RAISE EXCEPTION USING ERRCODE = 'QC001', MESSAGE = str_result;
    END IF;
    RETURN true;
END
$$;
GRANT EXECUTE ON FUNCTION procedure_accepted(text)
    TO quillchart_sysadmin, quillchart_medical, quillchart_office;
