#pragma once
// A thin layer over the Firebird client library's object interface: attach and create with a parameter
// buffer, information items, transactions with explicit parameter lists, prepared statements with input
// parameters, fetch, and commit/rollback. Every object releases what it holds on every path, and every
// failure carries the client's own status text.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "records/parameter_sink.h"

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
class ThrowStatusWrapper;
}  // namespace Firebird

namespace korvandel::fb {

// A failure the client library reported, with its status text.
class ClientError : public KorvandelError {
public:
    using KorvandelError::KorvandelError;
};

class ClientLibrary;

struct ConnectParams {
    std::string database;  // a local path (the embedded engine) or host[/port]:path
    std::string user = "SYSDBA";
    std::string password;  // never logged, never stored
    std::string role;
    std::string charset = "NONE";
    int dialect = 3;
    std::optional<bool> forcedWrites;  // nothing: leave as it is
    std::string clientLibrary;         // the client library file; empty: the one this program is linked with
    // Creating only.
    int pageSize = 0;                  // 0: the engine's default
    std::string defaultCharset;        // the new database's default character set
};

// Transaction parameter lists used on the destination.
enum class Tpb { ReadOnly, ReadCommittedWrite, ServerDefault };

class Connection {
public:
    static std::unique_ptr<Connection> Attach(const ConnectParams& params);
    // Creates the database through the client's create call; the typed values travel in the parameter
    // buffer, never in SQL text. Fails when the file exists.
    static std::unique_ptr<Connection> Create(const ConnectParams& params);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Detach();
    // Removes the database file through the server and detaches: what a failed create leaves behind.
    void Drop();
    // Detaches and attaches again with the same parameters: the server then holds no metadata of what
    // this attachment used before (a table it read can be dropped).
    void Reconnect();
    bool Attached() const { return attachment_ != nullptr; }
    const ConnectParams& Params() const { return params_; }
    // Information items: the file name as the server has it, its version text, the database's dialect.
    std::string ServerFileName();
    std::string ServerVersion();
    int DatabaseDialect();
    // The ODS major number of the database (12 for Firebird 3), without any flag bit.
    int OdsMajor();
    // The database's page size (information item isc_info_page_size).
    int PageSize();
    Firebird::IAttachment* Raw() const { return attachment_; }

private:
    explicit Connection(ConnectParams params) : params_(std::move(params)) {}
    // Hands the attachment over; the object then owns nothing.
    Firebird::IAttachment* Release();
    std::vector<std::uint8_t> Info(std::uint8_t item);
    // A numeric item, little-endian as the client returns it.
    int InfoNumber(std::uint8_t item);

    ConnectParams params_;
    std::shared_ptr<ClientLibrary> library_;
    Firebird::IAttachment* attachment_ = nullptr;
    std::string serverFileName_;
};

class Transaction {
public:
    Transaction(Connection& connection, Tpb kind);
    // An active transaction that is dropped is rolled back.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();
    void CommitRetaining();
    // Starts a new transaction of the same kind once the last one ended; nothing while one is active.
    void Start();
    void Rollback();
    bool Active() const { return transaction_ != nullptr; }
    Firebird::ITransaction* Raw() const { return transaction_; }
    Connection& Owner() { return connection_; }

private:
    Connection& connection_;
    Tpb kind_;
    Firebird::ITransaction* transaction_ = nullptr;
};

// ":NAME" parameters of a statement text turned into the client's "?", with the names in order. Text in
// quotes and comments is left alone.
struct PositionalSql {
    std::string sql;
    std::vector<std::string> names;
};
PositionalSql ToPositional(std::string_view sql);

// Runs a statement text exactly as it stands, without parameters: DDL whose PSQL body names its own
// variables as ":NAME", which ToPositional would take for parameters.
void ExecuteImmediate(Transaction& transaction, std::string_view sql);

// One value of a fetched row, as text (numbers in the C locale, dates ISO) or the bytes of a blob.
struct ColumnValue {
    bool null = true;
    std::string text;
};

class Statement : public ParameterSink {
public:
    // Prepares sql on the transaction's connection; named parameters are bound by position.
    Statement(Transaction& transaction, std::string_view sql);
    ~Statement() override;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    std::size_t ParameterCount() const;
    // The positions (from 0) a named parameter takes; empty for a name the text does not use.
    std::vector<int> ParameterIndexes(const std::string& name) const;
    void SetNull(int index) override;
    void SetInt32(int index, std::int32_t value) override;
    void SetInt64(int index, std::int64_t value) override;
    void SetDouble(int index, double value) override;
    void SetBoolean(int index, bool value) override;
    void SetText(int index, std::string_view text, TextEncoding encoding) override;
    void SetTextIn(int index, std::string_view bytes, int charsetId) override;
    void SetBytes(int index, std::span<const std::uint8_t> bytes) override;
    // Made in the destination with the client's put-slice call for the parameter's own table and column;
    // an element type no slice carries goes as the stored bytes.
    void SetArray(int index, const ArraySlice& array) override;
    void SetDateTime(int index, DateTimeKind kind, std::int32_t days, std::uint32_t tenThousandths) override;

    // Runs a statement that returns no rows; the rows it changed.
    std::int64_t Execute();
    // Opens the rows of a select; Fetch steps through them.
    void Open();
    bool Fetch();
    const std::vector<std::string>& ColumnNames() const { return columnNames_; }
    const std::vector<ColumnValue>& Row() const { return row_; }
    void Close();

private:
    struct Param;
    Param& ParamAt(int index);
    // The parameters' message: its layout is built again only when a value no longer fits the last one
    // (another type, a longer text), so that a statement run once per row does not describe every row.
    const std::uint8_t* InputMessage(Firebird::IMessageMetadata*& metadata);
    struct Shape;
    bool Fits(const std::vector<Shape>& shapes) const;
    // The values into the message of the current layout; st makes the blobs (null when there are none).
    void FillInput(Firebird::ThrowStatusWrapper* st);

    Transaction& transaction_;
    Firebird::IStatement* statement_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    Firebird::IMessageMetadata* output_ = nullptr;
    std::vector<std::uint8_t> outputBuffer_;
    std::vector<Param> params_;
    std::vector<Shape> shapes_;                  // the layout of input_, per parameter
    Firebird::IMessageMetadata* input_ = nullptr;
    std::vector<std::uint8_t> inputBuffer_;
    std::vector<std::string> names_;
    std::vector<std::string> columnNames_;
    std::vector<ColumnValue> row_;
};

}  // namespace korvandel::fb
