-- One step of filling the dump bench database: @ROWS@ events, a third as many accounts and a
-- thirtieth as many notes. The shell helper repeats it until the file is as large as asked.
SET TERM ^;
EXECUTE BLOCK AS
    DECLARE n INTEGER = @ROWS@;
    DECLARE i INTEGER = 0;
    DECLARE id INTEGER;
    DECLARE phrase VARCHAR(200) = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua; ';
    DECLARE body VARCHAR(3000) = '';
BEGIN
    WHILE (CHAR_LENGTH(body) < 1500) DO body = body || phrase;
    WHILE (i < n) DO
    BEGIN
        id = NEXT VALUE FOR EVENT_ID;
        INSERT INTO EVENTS (ID, KIND, ACCOUNT_ID, SERIAL, HAPPENED, AT_TIME, LOGGED, AMOUNT, CODE, FLAGS)
        VALUES (:id, MOD(:id, 7), MOD(:id * 13, 250000), :id * 1000003, DATEADD(MOD(:id, 9000) DAY TO DATE '2000-01-01'),
                DATEADD(MOD(:id * 17, 86400) SECOND TO TIME '00:00:00'),
                DATEADD(MOD(:id * 31, 86400000) MILLISECOND TO TIMESTAMP '2020-01-01 00:00:00'),
                MOD(:id * 7919, 10000000) / 100.0, 'E' || MOD(:id * 101, 99999999), IIF(MOD(:id, 3) = 0, 'A', 'BC'));
        i = i + 1;
    END
    i = 0;
    WHILE (i < n / 3) DO
    BEGIN
        id = NEXT VALUE FOR ACCOUNT_ID;
        INSERT INTO ACCOUNTS (ID, NAME, CITY, BALANCE, OPENED, RATE, ACTIVE, IBAN)
        VALUES (:id, 'Account holder ' || :id, 'City ' || MOD(:id, 977), MOD(:id * 7919, 100000000) / 100.0,
                DATEADD(MOD(:id, 12000) DAY TO DATE '1990-01-01'), :id / 7.0, MOD(:id, 5) > 0,
                'DE' || LPAD(:id, 20, '0'));
        i = i + 1;
    END
    i = 0;
    WHILE (i < n / 30) DO
    BEGIN
        id = NEXT VALUE FOR NOTE_ID;
        INSERT INTO NOTES (ID, TITLE, BODY) VALUES (:id, 'Note ' || :id, :id || ' ' || LEFT(:body, 200 + MOD(:id * 37, 1200)));
        i = i + 1;
    END
END^
SET TERM ;^
COMMIT;
