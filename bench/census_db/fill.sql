-- One step of filling the census bench database: @ROWS@ orders with their share of customers and
-- documents. The shell helper repeats it until the file is as large as asked; the sequences carry the
-- keys on from one step to the next.
--
-- Texts cycle through a sentence instead of repeating one character: the engine compresses runs of
-- equal bytes, and a database of runs would be far smaller on disk than its row count suggests.
SET TERM ^;
EXECUTE BLOCK AS
    DECLARE n_orders INTEGER = @ROWS@;
    DECLARE i INTEGER = 0;
    DECLARE id INTEGER;
    DECLARE customers INTEGER;
    DECLARE phrase VARCHAR(200) = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua; ';
    DECLARE order_text VARCHAR(1500) = '';
    DECLARE note VARCHAR(400);
    DECLARE short_body VARCHAR(2500) = '';
    DECLARE long_body VARCHAR(26000) = '';
BEGIN
    WHILE (CHAR_LENGTH(order_text) < 1300) DO order_text = order_text || phrase;
    WHILE (CHAR_LENGTH(short_body) < 2000) DO short_body = short_body || phrase;
    -- Longer than a page, so these bodies go to blob pages of their own.
    WHILE (CHAR_LENGTH(long_body) < 24000) DO long_body = long_body || phrase;
    note = LEFT(order_text, 300);

    WHILE (i < n_orders / 8) DO
    BEGIN
        id = NEXT VALUE FOR CUSTOMER_ID;
        INSERT INTO CUSTOMER (ID, NAME, CITY, BALANCE, BORN, NOTE)
        VALUES (:id, 'Customer ' || :id, 'City ' || MOD(:id, 977), MOD(:id * 7919, 1000000) / 100.0,
                DATEADD(MOD(:id, 25000) DAY TO DATE '1940-01-01'), :id || ' ' || :note);
        i = i + 1;
    END
    customers = GEN_ID(CUSTOMER_ID, 0);

    i = 0;
    WHILE (i < n_orders) DO
    BEGIN
        id = NEXT VALUE FOR ORDER_ID;
        INSERT INTO ORDERS (ID, CUSTOMER_ID, ORDERED, AMOUNT, STATUS, LINES)
        VALUES (:id, 1 + MOD(:id * 31, :customers), DATEADD(MOD(:id, 4000) DAY TO DATE '2014-01-01'),
                MOD(:id * 104729, 10000000) / 100.0, MOD(:id, 5),
                LEFT(:id || ' ' || SUBSTRING(:order_text FROM 1 + MOD(:id, 100)), 1200 + MOD(:id, 250)));
        i = i + 1;
    END

    i = 0;
    WHILE (i < n_orders / 16) DO
    BEGIN
        id = NEXT VALUE FOR DOCUMENT_ID;
        INSERT INTO DOCUMENT (ID, TITLE, CREATED, BODY)
        VALUES (:id, 'Document ' || :id, DATEADD(:id MINUTE TO TIMESTAMP '2016-03-01 08:00:00'),
                :id || ' ' || IIF(MOD(:id, 4) = 0, :long_body, :short_body));
        i = i + 1;
    END
END^
SET TERM ;^
COMMIT;
