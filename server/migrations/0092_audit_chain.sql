-- The audit log is a hash chain: each row carries the SHA-256 of its own content and of the
-- row before it, written by the server as the row is inserted. Changing, deleting or
-- reordering rows breaks the chain at the first row touched; quillchart-db audit-log verify
-- finds it.
--
-- Rows are chained in the order they are inserted (chain_seq), which a lock on the single
-- row of table_logs_chain_head keeps: audit rows of concurrent transactions wait for each
-- other's commit. The head also holds the last link, so rows cut from the end are found.

ALTER TABLE table_logs ADD COLUMN chain_seq bigint UNIQUE;
ALTER TABLE table_logs ADD COLUMN prev_hash bytea;
ALTER TABLE table_logs ADD COLUMN row_hash bytea;

CREATE TABLE table_logs_chain_head (
    head integer PRIMARY KEY CHECK (head = 1),
    last_seq bigint NOT NULL,
    last_hash bytea NOT NULL
);

-- The hash of a row: the previous row's hash, then the row's fields separated by a unit
-- separator, times written to the millisecond.
CREATE FUNCTION audit_row_hash(prev_hash bytea, chain_seq bigint, log_id bigint,
                               log_date_time timestamp, login_name text, category integer,
                               log_info text, patient_file_id text)
    RETURNS bytea
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT sha256(coalesce($1, ''::bytea) || convert_to(concat_ws(chr(31), $2, $3,
                  to_char($4, 'YYYY-MM-DD HH24:MI:SS.MS'), $5, $6, $7, $8), 'UTF8'))
$$;

CREATE FUNCTION audit_chain_link() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    last record;
BEGIN
    SELECT h.last_seq, h.last_hash INTO last FROM table_logs_chain_head h WHERE h.head = 1
    FOR UPDATE;
    NEW.chain_seq := last.last_seq + 1;
    NEW.prev_hash := last.last_hash;
    NEW.row_hash := audit_row_hash(NEW.prev_hash, NEW.chain_seq, NEW.log_id, NEW.log_date_time,
                                   NEW.login_name, NEW.category, NEW.log_info,
                                   NEW.patient_file_id);
    UPDATE table_logs_chain_head h SET last_seq = NEW.chain_seq, last_hash = NEW.row_hash
    WHERE h.head = 1;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION audit_row_hash(bytea, bigint, bigint, timestamp, text, integer, text, text),
                       audit_chain_link() FROM PUBLIC;

-- The rows written so far, chained in the order of their ids.
DO $$
DECLARE
    entry record;
    seq bigint := 0;
    hash bytea := sha256(convert_to('quillchart audit log', 'UTF8'));
BEGIN
    INSERT INTO table_logs_chain_head VALUES (1, 0, hash);
    FOR entry IN SELECT * FROM table_logs l ORDER BY l.log_id LOOP
        seq := seq + 1;
        UPDATE table_logs l
        SET chain_seq = seq, prev_hash = hash,
            row_hash = audit_row_hash(hash, seq, entry.log_id, entry.log_date_time,
                                      entry.login_name, entry.category, entry.log_info,
                                      entry.patient_file_id)
        WHERE l.log_id = entry.log_id
        RETURNING l.row_hash INTO hash;
    END LOOP;
    UPDATE table_logs_chain_head h SET last_seq = seq, last_hash = hash WHERE h.head = 1;
END
$$;

ALTER TABLE table_logs ALTER COLUMN chain_seq SET NOT NULL;
ALTER TABLE table_logs ALTER COLUMN prev_hash SET NOT NULL;
ALTER TABLE table_logs ALTER COLUMN row_hash SET NOT NULL;
CREATE TRIGGER table_logs_chain BEFORE INSERT ON table_logs
    FOR EACH ROW EXECUTE FUNCTION audit_chain_link();

-- The first break of the chain, or no row when it is whole: the chain position, the row's
-- id and what is wrong. Called by quillchart-db as the owner.
CREATE FUNCTION audit_chain_verify()
    RETURNS TABLE (chain_seq bigint, log_id bigint, fault text)
    LANGUAGE sql STABLE
    SET search_path = quillchart, pg_temp
AS $$
    WITH chain AS (
        SELECT l.chain_seq, l.log_id, l.prev_hash, l.row_hash,
               audit_row_hash(l.prev_hash, l.chain_seq, l.log_id, l.log_date_time, l.login_name,
                              l.category, l.log_info, l.patient_file_id) AS computed,
               lag(l.chain_seq) OVER w AS before_seq,
               lag(l.row_hash) OVER w AS before_hash
        FROM table_logs l
        WINDOW w AS (ORDER BY l.chain_seq)
    ),
    faults AS (
        SELECT c.chain_seq, c.log_id,
               CASE WHEN c.row_hash <> c.computed THEN 'the row was changed'
                    WHEN c.before_seq IS NULL AND c.chain_seq <> 1
                        THEN 'rows before it were deleted'
                    WHEN c.before_seq IS NOT NULL AND c.chain_seq <> c.before_seq + 1
                        THEN 'rows before it were deleted'
                    WHEN c.before_hash IS NOT NULL AND c.prev_hash <> c.before_hash
                        THEN 'the row is out of its place in the chain'
               END AS fault
        FROM chain c
        UNION ALL
        SELECT h.last_seq, NULL::bigint, 'the last rows were deleted'
        FROM table_logs_chain_head h
        WHERE h.last_seq <> coalesce((SELECT max(l.chain_seq) FROM table_logs l), 0)
           OR h.last_hash <> coalesce((SELECT l.row_hash FROM table_logs l
                                       ORDER BY l.chain_seq DESC LIMIT 1), h.last_hash)
    )
    SELECT f.chain_seq, f.log_id, f.fault FROM faults f
    WHERE f.fault IS NOT NULL
    ORDER BY f.chain_seq, f.log_id NULLS LAST
    LIMIT 1
$$;
REVOKE ALL ON FUNCTION audit_chain_verify() FROM PUBLIC;
