/*
 * Wraps the Firebird client's object interface in three RAII types: Connection attaches to or
 * creates a database from a parameter buffer, Transaction starts on a connection from a
 * transaction parameter list, and Statement prepares SQL on a transaction. Every client call runs
 * inside Call, which makes a fresh status for it and turns the client's exception into a
 * ClientError prefixed with what was being done. A statement's ":NAME" markers become "?" before
 * prepare. Its input message layout is rebuilt only when a bound value no longer fits. Its output
 * layout is rewritten once so that every non-blob column arrives as text. The order of use is
 * Connection, then Transaction, then Statement; Open comes before Fetch.
 */
#include "fb_client.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cstring>

#include "destination/array_slices.h"
#include "destination/client_library.h"

namespace korvandel::fb {

using namespace Firebird;

namespace {

// Character set ids of the engines: NONE keeps bytes as they are, UTF8 is transliterated by the server.
constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetUtf8 = 4;

// The master interface of the library this program is linked with, fetched on first use. Status
// vectors and the util interface come from it, while attach and create go through the dispatcher
// of the connection's own ClientLibrary.
IMaster* Master() {
    static IMaster* const master = fb_get_master_interface();
    return master;
}

// A status vector of our own for each call sequence, disposed on every path.
class Status {
public:
    Status() : status_(Master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    // Overloading & lets call sites write "&status" and pass the throwing wrapper, which is bound
    // to the status made in the constructor.
    ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    IStatus* status_;
    ThrowStatusWrapper wrapper_;
};

// Formats the client's status vector into text and throws it prefixed with what, for example "Can
// not commit: " followed by the server's message.
[[noreturn]] void Rethrow(const FbException& e, const std::string& what) {
    char text[2048];
    Master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    throw ClientError(what + ": " + text);
}

// Runs a call sequence and turns the client's exception into ours, with what was being done.
template <class F>
auto Call(const std::string& what, F f) -> decltype(f(std::declval<ThrowStatusWrapper*>())) {
    // The status lives in the function scope, so it still exists while Rethrow formats the failure
    // inside the catch.
    Status status;
    try {
        return f(&status);
    } catch (const FbException& e) {
        Rethrow(e, what);
    }
}

// Releases an interface pointer when the scope ends.
template <class T>
struct Released {
    // Holds provider, metadata and builder pointers fetched inside a Call, so they are released
    // even when a later client call in the same lambda throws.
    T* p = nullptr;
    ~Released() {
        if (p) p->release();
    }
};

// The bytes of a parameter buffer of the kind, filled by fill; the builder is disposed on every path.
template <class Fill>
std::vector<std::uint8_t> ParameterBuffer(ThrowStatusWrapper* st, unsigned kind, Fill fill) {
    // The builder starts with no buffer. The returned vector is constructed before guard's
    // destructor runs, so the copy at the end reads a live buffer.
    IXpbBuilder* builder = Master()->getUtilInterface()->getXpbBuilder(st, kind, nullptr, 0);
    struct Dispose {
        IXpbBuilder* b;
        ~Dispose() { b->dispose(); }
    } guard{builder};
    fill(builder);
    const auto* buffer = builder->getBuffer(st);
    return std::vector<std::uint8_t>(buffer, buffer + builder->getBufferLength(st));
}

// Empty strings are left out of the buffer entirely, and forced writes only when the optional has
// a value; the dialect is always sent. For example, create=false with user "SYSDBA", an empty
// password and charset "NONE" gives user name, lc_ctype and sql_dialect. The page size, database
// dialect and default charset tags are added only when create is true, and the page size only when
// it is above 0.
std::vector<std::uint8_t> Dpb(ThrowStatusWrapper* st, const ConnectParams& p, bool create) {
    return ParameterBuffer(st, IXpbBuilder::DPB, [&](IXpbBuilder* dpb) {
        if (!p.user.empty()) dpb->insertString(st, isc_dpb_user_name, p.user.c_str());
        if (!p.password.empty()) dpb->insertString(st, isc_dpb_password, p.password.c_str());
        if (!p.role.empty()) dpb->insertString(st, isc_dpb_sql_role_name, p.role.c_str());
        if (!p.charset.empty()) dpb->insertString(st, isc_dpb_lc_ctype, p.charset.c_str());
        dpb->insertInt(st, isc_dpb_sql_dialect, p.dialect);
        if (p.forcedWrites) dpb->insertInt(st, isc_dpb_force_write, *p.forcedWrites ? 1 : 0);
        if (create) {
            if (p.pageSize > 0) dpb->insertInt(st, isc_dpb_page_size, p.pageSize);
            dpb->insertInt(st, isc_dpb_set_db_sql_dialect, p.dialect);
            if (!p.defaultCharset.empty()) dpb->insertString(st, isc_dpb_set_db_charset, p.defaultCharset.c_str());
        }
    });
}

// ServerDefault yields an empty buffer, so startTransaction gets length 0 and the server's
// defaults. Any other kind is read-only or read-write, and is always nowait and read committed
// with record versions.
std::vector<std::uint8_t> TpbOf(ThrowStatusWrapper* st, Tpb kind) {
    if (kind == Tpb::ServerDefault) return {};
    return ParameterBuffer(st, IXpbBuilder::TPB, [&](IXpbBuilder* tpb) {
        tpb->insertTag(st, kind == Tpb::ReadOnly ? isc_tpb_read : isc_tpb_write);
        tpb->insertTag(st, isc_tpb_nowait);
        tpb->insertTag(st, isc_tpb_read_committed);
        tpb->insertTag(st, isc_tpb_rec_version);
    });
}

// The texts of a counted-strings information answer: a count byte, then length-prefixed strings.
std::vector<std::string> InfoStrings(const std::vector<std::uint8_t>& data) {
    // For example, the bytes {2, 3,'a','b','c', 1,'x'} give "abc" and "x". Reading stops at the
    // count or at the end of data. A length that runs past the end drops that string and the rest.
    std::vector<std::string> out;
    if (data.empty()) return out;
    std::size_t pos = 1;
    for (unsigned i = 0; i < data[0] && pos < data.size(); ++i) {
        const std::size_t length = data[pos++];
        if (pos + length > data.size()) break;
        out.emplace_back(reinterpret_cast<const char*>(data.data() + pos), length);
        pos += length;
    }
    return out;
}

}  // namespace

namespace {
// An empty clientLibrary selects the linked library; otherwise the named file is loaded. The
// connection keeps the pointer in library_ for as long as it exists.
std::shared_ptr<ClientLibrary> LibraryOf(const ConnectParams& params) {
    return params.clientLibrary.empty() ? ClientLibrary::Linked() : ClientLibrary::Load(params.clientLibrary);
}
}  // namespace

// library_ must be set before the Call because the dispatcher comes from it. If attaching fails,
// Call throws and c is destroyed with attachment_ still null, so its destructor's Detach does
// nothing. The provider is released when the lambda ends; the attachment it returned is kept.
std::unique_ptr<Connection> Connection::Attach(const ConnectParams& params) {
    std::unique_ptr<Connection> c(new Connection(params));
    c->library_ = LibraryOf(params);
    c->attachment_ = Call("Can not attach to " + params.database, [&](ThrowStatusWrapper* st) {
        const auto dpb = Dpb(st, params, false);
        Released<IProvider> provider{c->library_->Master()->getDispatcher()};
        return provider.p->attachDatabase(st, params.database.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
    });
    return c;
}

// Same as Attach, except that the parameter buffer also carries the create-only tags and the
// provider's create call is used.
std::unique_ptr<Connection> Connection::Create(const ConnectParams& params) {
    std::unique_ptr<Connection> c(new Connection(params));
    c->library_ = LibraryOf(params);
    c->attachment_ = Call("Can not create " + params.database, [&](ThrowStatusWrapper* st) {
        const auto dpb = Dpb(st, params, true);
        Released<IProvider> provider{c->library_->Master()->getDispatcher()};
        return provider.p->createDatabase(st, params.database.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
    });
    return c;
}

// Detach leaves attachment_ set when it throws. So if it throws anything derived from
// std::exception, the handle is released here without a clean detach and no exception leaves the
// destructor.
Connection::~Connection() {
    try {
        Detach();
    } catch (const std::exception&) {
        // A connection that can not detach cleanly is dropped all the same.
        if (attachment_) attachment_->release();
        attachment_ = nullptr;
    }
}

// attachment_ is cleared only after a successful detach, so a second call or a later destructor
// does nothing; after a failure the destructor falls back to release.
void Connection::Detach() {
    if (!attachment_) return;
    Call("Can not detach from " + params_.database, [&](ThrowStatusWrapper* st) { attachment_->detach(st); });
    attachment_ = nullptr;
}

// Like Detach, the handle is cleared only once the server has dropped the database.
void Connection::Drop() {
    if (!attachment_) return;
    Call("Can not drop " + params_.database, [&](ThrowStatusWrapper* st) { attachment_->dropDatabase(st); });
    attachment_ = nullptr;
}

// Attach builds a temporary Connection and Release takes its attachment, so the temporary's
// destructor finds nothing to detach. If Attach throws, this object stays detached and Attached()
// is false.
void Connection::Reconnect() {
    Detach();
    attachment_ = Attach(params_)->Release();
}

// After this the object owns nothing, so its destructor neither detaches nor releases the returned
// pointer.
IAttachment* Connection::Release() {
    IAttachment* a = attachment_;
    attachment_ = nullptr;
    return a;
}

// Asks for a single item into a 1024-byte answer laid out as item, 2-byte little-endian length,
// data. For example, {item, 4, 0, d0, d1, d2, d3} returns the four data bytes. An answer whose
// first byte is not the item, or whose length runs past the buffer, gives an empty vector.
std::vector<std::uint8_t> Connection::Info(std::uint8_t item) {
    std::vector<std::uint8_t> answer(1024);
    Call("Can not ask " + params_.database + " for information", [&](ThrowStatusWrapper* st) {
        attachment_->getInfo(st, 1, &item, static_cast<unsigned>(answer.size()), answer.data());
    });
    // item, 2-byte length, data
    if (answer[0] != item || answer.size() < 3) return {};
    const std::size_t length = answer[1] | (answer[2] << 8);
    if (3 + length > answer.size()) return {};
    return std::vector<std::uint8_t>(answer.begin() + 3, answer.begin() + 3 + static_cast<std::ptrdiff_t>(length));
}

// The first string of the db_id answer is cached once it is non-empty. An empty answer is asked
// for again on the next call.
std::string Connection::ServerFileName() {
    if (serverFileName_.empty()) {
        const auto names = InfoStrings(Info(isc_info_db_id));
        if (!names.empty()) serverFileName_ = names.front();
    }
    return serverFileName_;
}

// Not cached: each call asks the server again.
std::string Connection::ServerVersion() {
    const auto versions = InfoStrings(Info(isc_info_firebird_version));
    return versions.empty() ? std::string() : versions.front();
}

// Up to four bytes are combined little-endian, so data {0x00, 0x20} gives 0x2000 = 8192. An empty
// answer gives 0.
int Connection::InfoNumber(std::uint8_t item) {
    const auto data = Info(item);
    int value = 0;
    for (std::size_t i = 0; i < data.size() && i < 4; ++i) value |= data[i] << (8 * i);
    return value;
}

// Each of these numeric items asks the server anew through InfoNumber.
int Connection::DatabaseDialect() { return InfoNumber(isc_info_db_sql_dialect); }

int Connection::OdsMajor() { return InfoNumber(isc_info_ods_version); }

int Connection::PageSize() { return InfoNumber(isc_info_page_size); }

// Starting here means a constructed Transaction is always active at first. A failed start throws
// out of the constructor, so no destructor runs.
Transaction::Transaction(Connection& connection, Tpb kind) : connection_(connection), kind_(kind) { Start(); }

// Does nothing while a transaction is active. Otherwise it starts a new one with the kind given at
// construction, on the connection's current attachment.
void Transaction::Start() {
    if (transaction_) return;
    transaction_ = Call("Can not start a transaction", [&](ThrowStatusWrapper* st) {
        const auto tpb = TpbOf(st, kind_);
        return connection_.Raw()->startTransaction(st, static_cast<unsigned>(tpb.size()), tpb.data());
    });
}

// After Commit or Rollback, transaction_ is null and Rollback does nothing. If rolling back
// throws, the handle is released instead so nothing escapes the destructor.
Transaction::~Transaction() {
    try {
        Rollback();
    } catch (const std::exception&) {
        if (transaction_) transaction_->release();
        transaction_ = nullptr;
    }
}

// The handle is cleared only after a successful commit, so a failed commit leaves the transaction
// for Rollback or the destructor.
void Transaction::Commit() {
    if (!transaction_) return;
    Call("Can not commit", [&](ThrowStatusWrapper* st) { transaction_->commit(st); });
    transaction_ = nullptr;
}

// The handle is kept, so the transaction stays active and Active() remains true after committing
// its work.
void Transaction::CommitRetaining() {
    if (transaction_) Call("Can not commit", [&](ThrowStatusWrapper* st) { transaction_->commitRetaining(st); });
}

// Cleared only on success, like Commit.
void Transaction::Rollback() {
    if (!transaction_) return;
    Call("Can not roll back", [&](ThrowStatusWrapper* st) { transaction_->rollback(st); });
    transaction_ = nullptr;
}

// Scans once, copying text and replacing each ":NAME" with "?". For example, "values (:a, ':b',
// :Long_Name) -- :x" becomes "values (?, ':b', ?) -- :x" with names {"A", "LONG_NAME"}. The same
// name used twice appears twice in names.
PositionalSql ToPositional(std::string_view sql) {
    PositionalSql out;
    std::size_t i = 0;
    const auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {  // a literal or a quoted name, doubled quotes inside
            const std::size_t start = i++;
            while (i < sql.size()) {
                // A doubled quote, as in 'O''Brien', stays inside the literal. An unterminated
                // quote runs to the end of the text.
                if (sql[i] == c && i + 1 < sql.size() && sql[i + 1] == c) {
                    i += 2;
                } else if (sql[i++] == c) {
                    break;
                }
            }
            out.sql.append(sql.substr(start, i - start));
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // The comment is copied up to, not including, the newline; the newline is then copied
            // by the last branch.
            const std::size_t end = sql.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            out.sql.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            // An unterminated block comment takes the rest of the text.
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
            out.sql.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == ':' && i + 1 < sql.size() && isName(sql[i + 1]) &&
                   !std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            // A name begins with a letter: "[1:4]" is an array's bounds, not a parameter.
            std::size_t end = i + 1;
            while (end < sql.size() && isName(sql[end])) ++end;
            std::string name(sql.substr(i + 1, end - i - 1));
            // Names are upper-cased, so ":abc" and ":ABC" find the same positions through
            // ParameterIndexes.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::toupper(ch); });
            out.names.push_back(std::move(name));
            out.sql += '?';
            i = end;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

// One bound value, kept between executions so that a statement run per row is only rebound. kind
// stays Unset until a setter runs, and InputMessage refuses to run with any parameter Unset. bytes
// holds text, blob bytes or array slice data.
struct Statement::Param {
    enum class Kind { Unset, Null, Int, Double, Bool, Text, Bytes, DateTime, Array } kind = Kind::Unset;
    std::int64_t integer = 0;
    double real = 0;
    bool boolean = false;
    std::string bytes;
    bool utf8 = false;
    int charset = -1;  // the text's own set; -1: UTF-8 or none, as utf8 says
    DateTimeKind when = DateTimeKind::Date;
    std::int32_t days = 0;
    std::uint32_t time = 0;
    // An array: its bounds, its element's description and its elements (in bytes) as the slice takes them.
    std::vector<std::pair<std::int32_t, std::int32_t>> bounds;
    SliceElement element;
};

// No ToPositional, no prepare and no messages: the text is sent as it stands with the connection's
// dialect.
void ExecuteImmediate(Transaction& transaction, std::string_view sql) {
    Connection& c = transaction.Owner();
    const std::string text(sql);
    Call("Can not execute the statement", [&](ThrowStatusWrapper* st) {
        c.Raw()->execute(st, transaction.Raw(), 0, text.c_str(), static_cast<unsigned>(c.Params().dialect), nullptr, nullptr,
                         nullptr, nullptr);
    });
}

// names_ keeps the upper-cased names in "?" order for ParameterIndexes. params_ is sized from the
// engine's own count of input parameters.
Statement::Statement(Transaction& transaction, std::string_view sql) : transaction_(transaction) {
    const PositionalSql positional = ToPositional(sql);
    names_ = positional.names;
    Connection& c = transaction.Owner();
    statement_ = Call("Can not prepare the statement", [&](ThrowStatusWrapper* st) {
        return c.Raw()->prepare(st, transaction.Raw(), 0, positional.sql.c_str(), static_cast<unsigned>(c.Params().dialect),
                                IStatement::PREPARE_PREFETCH_METADATA);
    });
    Call("Can not describe the statement", [&](ThrowStatusWrapper* st) {
        Released<IMessageMetadata> in{statement_->getInputMetadata(st)};
        params_.resize(in.p->getCount(st));
        IMessageMetadata* out = statement_->getOutputMetadata(st);
        const unsigned count = out->getCount(st);
        // Every column comes back as text, blobs as they are: the engine converts, in the C locale.
        Released<IMetadataBuilder> builder{out->getBuilder(st)};
        for (unsigned i = 0; i < count; ++i) {
            columnNames_.emplace_back(out->getAlias(st, i));
            if (out->getType(st, i) == SQL_BLOB) continue;
            builder.p->setType(st, i, SQL_VARYING);
            // Room for the text form of the value: a 10-byte column gets 10*4+64 = 104 bytes, and
            // the result is held between 64 and 32000.
            builder.p->setLength(st, i, std::clamp(out->getLength(st, i) * 4 + 64, 64u, 32000u));
            builder.p->setCharSet(st, i, kCharsetNone);
            builder.p->setScale(st, i, 0);
        }
        // Only the builder and the metadata it makes are kept; out itself is released here.
        out->release();
        output_ = builder.p->getMetadata(st);
        // The output buffer is sized once from the rewritten layout and reused by every Fetch.
        outputBuffer_.assign(output_->getMessageLength(st), 0);
    });
}

// The cursor is closed first, then the metadata is released, then the statement is freed. If free
// throws, the handle is released instead; the Status outside the try provides the wrapper free
// needs.
Statement::~Statement() {
    try {
        Close();
    } catch (const std::exception&) {
    }
    if (output_) output_->release();
    if (input_) input_->release();
    if (statement_) {
        Status status;
        try {
            statement_->free(&status);
        } catch (const FbException&) {
            statement_->release();
        }
    }
}

std::size_t Statement::ParameterCount() const { return params_.size(); }

// The name is upper-cased like the stored names, and every match is returned; a text using ":a"
// twice gives {0, 1}.
std::vector<int> Statement::ParameterIndexes(const std::string& name) const {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
    std::vector<int> out;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == upper) out.push_back(static_cast<int>(i));
    }
    return out;
}


// The message counts from 1, so index 2 reports "parameter 3".
Statement::Param& Statement::ParamAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= params_.size()) {
        throw ClientError("The statement has no parameter " + std::to_string(index + 1));
    }
    return params_[static_cast<std::size_t>(index)];
}

// The setters change the parameter in place: a statement run once per row keeps its texts' room.
void Statement::SetNull(int index) { ParamAt(index).kind = Param::Kind::Null; }
// Widened so that every integer shares the one Int layout, and an Int32 row followed by an Int64
// row does not force a rebuild.
void Statement::SetInt32(int index, std::int32_t value) { SetInt64(index, value); }
void Statement::SetInt64(int index, std::int64_t value) {
    Param& p = ParamAt(index);
    p.kind = Param::Kind::Int;
    p.integer = value;
}
void Statement::SetDouble(int index, double value) {
    Param& p = ParamAt(index);
    p.kind = Param::Kind::Double;
    p.real = value;
}
void Statement::SetBoolean(int index, bool value) {
    Param& p = ParamAt(index);
    p.kind = Param::Kind::Bool;
    p.boolean = value;
}
// charset -1 lets TextCharset choose UTF8 or NONE from the utf8 flag.
void Statement::SetText(int index, std::string_view text, TextEncoding encoding) {
    Param& p = ParamAt(index);
    p.kind = Param::Kind::Text;
    p.bytes.assign(text);
    p.utf8 = encoding == TextEncoding::Utf8;
    p.charset = -1;
}
// An explicit character set id, written into the layout as given.
void Statement::SetTextIn(int index, std::string_view bytes, int charsetId) {
    Param& p = ParamAt(index);
    p.kind = Param::Kind::Text;
    p.bytes.assign(bytes);
    p.utf8 = false;
    p.charset = charsetId;
}
void Statement::SetBytes(int index, std::span<const std::uint8_t> bytes) {
    Param& p = ParamAt(index);
    p.kind = Param::Kind::Bytes;
    p.bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
// When DescribeElement gives a zero length or the array has no bounds, the stored bytes go as an
// ordinary blob. Otherwise the slice data is made now, and its description is made in FillInput,
// where the parameter's relation and field are known.
void Statement::SetArray(int index, const ArraySlice& array) {
    SliceElement element = DescribeElement(array);
    if (element.length == 0 || array.bounds.empty()) {
        SetBytes(index, array.stored);
        return;
    }
    Param& p = ParamAt(index);
    p.kind = Param::Kind::Array;
    const std::vector<std::uint8_t> data = SliceData(array, element);
    p.bytes.assign(reinterpret_cast<const char*>(data.data()), data.size());
    p.bounds = array.bounds;
    p.element = std::move(element);
}
// days is written for Date and Timestamp, and time for Time and Timestamp.
void Statement::SetDateTime(int index, DateTimeKind kind, std::int32_t days, std::uint32_t tenThousandths) {
    Param& p = ParamAt(index);
    p.kind = Param::Kind::DateTime;
    p.when = kind;
    p.days = days;
    p.time = tenThousandths;
}

// How a parameter is laid out in the message: the client's type, its length and character set.
struct Statement::Shape {
    Param::Kind kind = Param::Kind::Null;  // Null: the engine's own type
    unsigned length = 0;                   // of a text: the most bytes it takes
    int charset = -1;
    DateTimeKind when = DateTimeKind::Date;
    unsigned offset = 0;      // of the value in the message
    unsigned nullOffset = 0;  // of its NULL flag
};

namespace {
// An explicit set wins; otherwise UTF8 when the text is flagged UTF-8, else NONE. So SetText with
// Utf8 gives 4 and SetTextIn(..., 21) gives 21.
int TextCharset(const auto& p) { return p.charset >= 0 ? p.charset : p.utf8 ? static_cast<int>(kCharsetUtf8) : 0; }
}  // namespace

// False before the first layout exists. Otherwise it compares each value with its shape: a layout
// made for UTF8 text of 40 bytes takes a 30-byte UTF8 text but not a 50-byte one or a NONE one,
// and an Int never fits a Double slot.
bool Statement::Fits(const std::vector<Shape>& shapes) const {
    if (!input_ || shapes.size() != params_.size()) return false;
    for (std::size_t i = 0; i < params_.size(); ++i) {
        const Param& p = params_[i];
        const Shape& s = shapes[i];
        if (p.kind == Param::Kind::Null) continue;  // a NULL goes in any layout
        if (p.kind != s.kind) return false;
        if (p.kind == Param::Kind::Text && (TextCharset(p) != s.charset || p.bytes.size() > s.length)) return false;
        if (p.kind == Param::Kind::DateTime && p.when != s.when) return false;
    }
    return true;
}

// Only the Bytes and Array branches call the client through st, so InputMessage can pass null when
// neither is present. NULL parameters get only the -1 flag; any other value gets flag 0 and its
// value at the shape's offset.
void Statement::FillInput(ThrowStatusWrapper* st) {
    for (unsigned i = 0; i < params_.size(); ++i) {
        const Param& p = params_[i];
        std::uint8_t* value = inputBuffer_.data() + shapes_[i].offset;
        const std::int16_t nullFlag = p.kind == Param::Kind::Null ? -1 : 0;
        std::memcpy(inputBuffer_.data() + shapes_[i].nullOffset, &nullFlag, 2);
        switch (p.kind) {
            case Param::Kind::Int: std::memcpy(value, &p.integer, 8); break;
            case Param::Kind::Double: std::memcpy(value, &p.real, 8); break;
            case Param::Kind::Bool: *value = p.boolean ? 1 : 0; break;
            case Param::Kind::Text: {
                const auto length = static_cast<std::uint16_t>(p.bytes.size());
                std::memcpy(value, &length, 2);
                std::memcpy(value + 2, p.bytes.data(), p.bytes.size());
                break;
            }
            case Param::Kind::Bytes: {
                ISC_QUAD id{};
                IBlob* blob = transaction_.Owner().Raw()->createBlob(st, transaction_.Raw(), &id, 0, nullptr);
                // The blob is written in segments of at most 32768 bytes, so 70000 bytes go as
                // 32768, 32768 and 4464. A new blob is made on every execution.
                for (std::size_t at = 0; at < p.bytes.size(); at += 32768) {
                    const auto n = static_cast<unsigned>(std::min<std::size_t>(32768, p.bytes.size() - at));
                    blob->putSegment(st, n, p.bytes.data() + at);
                }
                blob->close(st);
                std::memcpy(value, &id, sizeof id);
                break;
            }
            case Param::Kind::Array: {
                ArraySlice described;
                described.bounds = p.bounds;
                const std::vector<std::uint8_t> sdl =
                    SliceDescription(described, p.element, input_->getRelation(st, i), input_->getField(st, i));
                ISC_QUAD id{};
                // A mutable copy, because putSlice takes a non-const buffer.
                std::vector<unsigned char> slice(p.bytes.begin(), p.bytes.end());
                transaction_.Owner().Raw()->putSlice(st, transaction_.Raw(), &id, static_cast<unsigned>(sdl.size()), sdl.data(),
                                                     0, nullptr, static_cast<int>(slice.size()), slice.data());
                std::memcpy(value, &id, sizeof id);
                break;
            }
            case Param::Kind::DateTime:
                if (p.when == DateTimeKind::Time) {
                    std::memcpy(value, &p.time, 4);
                } else {
                    std::memcpy(value, &p.days, 4);
                    if (p.when == DateTimeKind::Timestamp) std::memcpy(value + 4, &p.time, 4);
                }
                break;
            default: break;
        }
    }
}

// With no parameters, both the buffer and metadata are null, and the statement runs without an
// input message. Otherwise the first Unset parameter is reported, numbered from 1.
const std::uint8_t* Statement::InputMessage(IMessageMetadata*& metadata) {
    metadata = nullptr;
    if (params_.empty()) return nullptr;
    for (std::size_t i = 0; i < params_.size(); ++i) {
        if (params_[i].kind == Param::Kind::Unset) throw ClientError("Parameter " + std::to_string(i + 1) + " has no value");
    }
    bool blobs = false;
    for (const Param& p : params_) blobs = blobs || p.kind == Param::Kind::Bytes || p.kind == Param::Kind::Array;
    // A row that fits the layout and makes no blob needs nothing of the client: no status is made for it.
    if (!blobs && Fits(shapes_)) {
        FillInput(nullptr);
        metadata = input_;
        return inputBuffer_.data();
    }
    return Call("Can not set the statement's parameters", [&](ThrowStatusWrapper* st) {
        // Checked again here because the fast path can be skipped only for blobs while the current
        // layout still fits.
        if (!Fits(shapes_)) {
            Released<IMessageMetadata> in{statement_->getInputMetadata(st)};
            Released<IMetadataBuilder> builder{in.p->getBuilder(st)};
            std::vector<Shape> shapes(params_.size());
            for (unsigned i = 0; i < params_.size(); ++i) {
                const Param& p = params_[i];
                Shape& s = shapes[i];
                // A NULL keeps the layout the parameter had, so that rows with and without it share one.
                if (p.kind == Param::Kind::Null) {
                    // On the first build shapes_ is empty, so s stays a default Shape of kind Null
                    // and the engine's own type is kept for that parameter.
                    if (i < shapes_.size()) s = shapes_[i];
                } else {
                    s.kind = p.kind;
                    s.when = p.when;
                    if (p.kind == Param::Kind::Text) {
                        s.charset = TextCharset(p);
                        // Room for the longest text the column takes, so that most rows fit the same layout.
                        s.length = std::max<unsigned>({std::min<unsigned>(in.p->getLength(st, i) * 4, 32765),
                                                       static_cast<unsigned>(p.bytes.size()), 1});
                    }
                }
                switch (s.kind) {
                    case Param::Kind::Unset:
                    case Param::Kind::Null:
                        break;  // the engine's own type
                    case Param::Kind::Int:
                        builder.p->setType(st, i, SQL_INT64);
                        builder.p->setLength(st, i, 8);
                        builder.p->setScale(st, i, 0);
                        break;
                    case Param::Kind::Double:
                        builder.p->setType(st, i, SQL_DOUBLE);
                        builder.p->setLength(st, i, 8);
                        builder.p->setScale(st, i, 0);
                        break;
                    case Param::Kind::Bool:
                        builder.p->setType(st, i, SQL_BOOLEAN);
                        builder.p->setLength(st, i, 1);
                        break;
                    case Param::Kind::Text:
                        builder.p->setType(st, i, SQL_VARYING);
                        builder.p->setLength(st, i, s.length);
                        builder.p->setCharSet(st, i, static_cast<unsigned>(s.charset));
                        builder.p->setScale(st, i, 0);
                        break;
                    case Param::Kind::Bytes:
                        builder.p->setType(st, i, SQL_BLOB);
                        builder.p->setLength(st, i, sizeof(ISC_QUAD));
                        break;
                    case Param::Kind::Array:
                        builder.p->setType(st, i, SQL_ARRAY);
                        builder.p->setLength(st, i, sizeof(ISC_QUAD));
                        break;
                    case Param::Kind::DateTime:
                        builder.p->setType(st, i, s.when == DateTimeKind::Date ? SQL_TYPE_DATE
                                                  : s.when == DateTimeKind::Time ? SQL_TYPE_TIME : SQL_TIMESTAMP);
                        builder.p->setLength(st, i, s.when == DateTimeKind::Timestamp ? 8 : 4);
                        break;
                }
            }
            // The new layout replaces input_. Offsets are read from it and the buffer is
            // reallocated and zeroed to its length before FillInput writes the row.
            IMessageMetadata* made = builder.p->getMetadata(st);
            if (input_) input_->release();
            input_ = made;
            for (unsigned i = 0; i < shapes.size(); ++i) {
                shapes[i].offset = input_->getOffset(st, i);
                shapes[i].nullOffset = input_->getNullOffset(st, i);
            }
            shapes_ = std::move(shapes);
            inputBuffer_.assign(input_->getMessageLength(st), 0);
        }
        FillInput(st);
        metadata = input_;
        return static_cast<const std::uint8_t*>(inputBuffer_.data());
    });
}

// Input errors such as an unset parameter throw from InputMessage before anything is sent. The
// count returned is the engine's affected-record count.
std::int64_t Statement::Execute() {
    IMessageMetadata* in = nullptr;
    const std::uint8_t* buffer = InputMessage(in);
    return Call("Can not execute the statement", [&](ThrowStatusWrapper* st) {
        statement_->execute(st, transaction_.Raw(), in, const_cast<std::uint8_t*>(buffer), nullptr, nullptr);
        return static_cast<std::int64_t>(statement_->getAffectedRecords(st));
    });
}

// Any open cursor is closed first, so the statement can be reopened with new parameter values.
// output_ makes the rows arrive in the text layout built by the constructor.
void Statement::Open() {
    Close();
    IMessageMetadata* in = nullptr;
    const std::uint8_t* buffer = InputMessage(in);
    cursor_ = Call("Can not open the statement's rows", [&](ThrowStatusWrapper* st) {
        return statement_->openCursor(st, transaction_.Raw(), in, const_cast<std::uint8_t*>(buffer), output_, 0);
    });
}

// Returns false with no open cursor or at the end of the rows; the cursor stays open until Close.
// row_ is reset to all-null columns for each row. A blob is read whole in 32768-byte chunks until
// no data is left. Any other value is a 2-byte length followed by its bytes: {2, 0, '4', '2'}
// gives "42".
bool Statement::Fetch() {
    if (!cursor_) return false;
    return Call("Can not fetch a row", [&](ThrowStatusWrapper* st) {
        if (cursor_->fetchNext(st, outputBuffer_.data()) != IStatus::RESULT_OK) return false;
        const unsigned count = output_->getCount(st);
        row_.assign(count, {});
        for (unsigned i = 0; i < count; ++i) {
            std::int16_t nullFlag = 0;
            std::memcpy(&nullFlag, outputBuffer_.data() + output_->getNullOffset(st, i), 2);
            if (nullFlag) continue;
            const std::uint8_t* value = outputBuffer_.data() + output_->getOffset(st, i);
            row_[i].null = false;
            if (output_->getType(st, i) == SQL_BLOB) {
                ISC_QUAD id;
                std::memcpy(&id, value, sizeof id);
                IBlob* blob = transaction_.Owner().Raw()->openBlob(st, transaction_.Raw(), &id, 0, nullptr);
                char chunk[32768];
                unsigned got = 0;
                for (;;) {
                    const int rc = blob->getSegment(st, sizeof chunk, chunk, &got);
                    if (rc == IStatus::RESULT_NO_DATA) break;
                    row_[i].text.append(chunk, got);
                }
                blob->close(st);
            } else {
                std::uint16_t length = 0;
                std::memcpy(&length, value, 2);
                row_[i].text.assign(reinterpret_cast<const char*>(value + 2), length);
            }
        }
        return true;
    });
}

// cursor_ is cleared before closing, so a failed close cannot leave it set. On failure the handle
// is released and the error goes no further.
void Statement::Close() {
    if (!cursor_) return;
    IResultSet* cursor = cursor_;
    cursor_ = nullptr;
    Status status;
    try {
        cursor->close(&status);
    } catch (const FbException&) {
        cursor->release();
    }
}

}  // namespace korvandel::fb
