/*
 * Reads and writes the program's options under one QSettings group, and keeps the destination
 * password only in sealed form, under a per-user key file. LoadSettings sets defaults, then
 * overrides each value it finds through a strict Reader that throws on malformed text.
 * SaveSettings writes every value back and syncs. PasswordVault::Seal creates the key when needed,
 * derives separate encryption and authentication keys from it with HMAC-SHA256, and stores nonce,
 * ciphertext and tag in base64 behind a version prefix. Open checks the tag before decrypting and
 * never creates a key.
 */
#include "settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/window_texts.h"

namespace korvandel::shell {

namespace {

// Value names of the stored options.
constexpr const char* kLogNullingFields = "DECODE-LogNullingFields";
constexpr const char* kLogRecordsErrors = "DECODE-LogRecordsErrors";
constexpr const char* kHideWrongTr = "REPAIR-cbHideWrongTr";
constexpr const char* kShowAll = "PREVIEW-ShowAll";
constexpr const char* kCharset = "PREVIEW-Charset";
constexpr const char* kInvokeDialog = "InvokeDBParamDialog2";
constexpr const char* kCommitGroup = "EXPORT-CommitGroup";
constexpr const char* kUtf8Convert = "EXPORT-UTF8-Convert";
constexpr const char* kPathIsql = "PATH-isql.exe";
constexpr const char* kSlotSize = "EXPORT-ManualPageSlotSize";
constexpr const char* kAllowDst = "cbAllowSelectDstDBBeforeSrc";
constexpr const char* kTrimDesc = "trimrdbdescblob";
constexpr const char* kTrimLimit = "rdbdescrlimit";
constexpr const char* kSubstitute = "cbSubstituteDefaultValuesForNullFields";
constexpr const char* kSubstOnlyNotNull = "cbSubstOnlyNotNullDefaults";
constexpr const char* kOldVersions = "EXPORT-OldVersions";
constexpr const char* kCorrectDateTime = "DECODE-CorrectWrongDateTime";
// The default the product stored where it ran on another platform: no program of that name exists here.
constexpr const char* kOtherPlatformIsql = "isql.exe";
// Our own values.
constexpr const char* kPassword = "DEST-DefaultPasswordSealed";
constexpr const char* kPlaceDatabases = "PLACE-Databases";
constexpr const char* kPlaceScripts = "PLACE-Scripts";

// Byte sizes: the key, the random nonce of each seal, and the SHA-256 tag.
constexpr qsizetype kKeySize = 32;
constexpr qsizetype kNonceSize = 16;
constexpr qsizetype kTagSize = 32;
// Marks the sealed layout; Open rejects any stored value without it.
constexpr const char* kSealPrefix = "v1:";

// A value read strictly: a stored text that is not a truth value or a number is an error, not a guess.
class Reader {
public:
    explicit Reader(QSettings& settings) : settings_(settings) {}

    std::optional<bool> Bool(const char* name) {
        const QVariant v = settings_.value(name);
        if (!v.isValid()) return std::nullopt;
        // Values written as bool come back typed. Text from the file is accepted
        // case-insensitively after trimming, so " TRUE " is true and "yes" throws.
        if (v.typeId() == QMetaType::Bool) return v.toBool();
        const QString text = v.toString().trimmed().toLower();
        if (text == "true" || text == "1") return true;
        if (text == "false" || text == "0") return false;
        throw std::runtime_error(text::BadSettingValue(name));
    }
    std::optional<int> Int(const char* name) {
        const QVariant v = settings_.value(name);
        if (!v.isValid()) return std::nullopt;
        bool ok = false;
        // The whole text must parse: "12abc" or "" throws rather than giving 12 or 0.
        const int value = v.toString().trimmed().toInt(&ok);
        if (!ok) throw std::runtime_error(text::BadSettingValue(name));
        return value;
    }
    std::optional<std::string> Text(const char* name) {
        const QVariant v = settings_.value(name);
        if (!v.isValid()) return std::nullopt;
        return v.toString().toStdString();
    }
    // A missing value leaves the target's default untouched.
    void Take(const char* name, bool& target) {
        if (auto v = Bool(name)) target = *v;
    }

private:
    QSettings& settings_;
};

QByteArray Hmac(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// HMAC-SHA256 in counter mode as the key stream: encrypting and decrypting are the same operation.
QByteArray Crypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& data) {
    QByteArray out = data;
    // Block n XORs bytes 32n to 32n+31 with HMAC(key, nonce + decimal n). A 70-byte input uses
    // blocks 0, 1 and 2, the last covering only bytes 64 to 69.
    for (qsizetype block = 0; block * 32 < out.size(); ++block) {
        QByteArray counter = nonce;
        counter.append(QByteArray::number(block));
        const QByteArray stream = Hmac(key, counter);
        for (qsizetype i = 0; i < 32 && block * 32 + i < out.size(); ++i) out[block * 32 + i] = out[block * 32 + i] ^ stream[i];
    }
    return out;
}

bool EqualInConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Every byte is visited whatever the first difference, so the running time does not depend on
    // where the tags differ.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

PasswordVault::PasswordVault(QString keyFile) : keyFile_(std::move(keyFile)) {}

QString PasswordVault::DefaultKeyFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/settings.key";
}

std::optional<QByteArray> PasswordVault::Key(bool create) const {
    // O_NOFOLLOW makes each open fail when the key path itself is a symbolic link.
    const QByteArray path = QFile::encodeName(keyFile_);
    int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && create) {
        const QString folder = QFileInfo(keyFile_).absolutePath();
        if (!QDir().mkpath(folder)) return std::nullopt;
        // Owner-only rights go on the folder, then the key is filled with 32 random bytes written
        // as eight 32-bit words.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QByteArray key(kKeySize, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), kKeySize / 4);
        // O_EXCL creates the file only if it is absent, with mode 0600. A partial write removes
        // it, so no short key is left behind.
        const int out = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out >= 0) {
            const bool written = ::write(out, key.constData(), kKeySize) == kKeySize;
            ::close(out);
            if (!written) {
                ::unlink(path.constData());
                return std::nullopt;
            }
        }
        // Reopened for reading whether or not this run wrote it, so a freshly created key passes
        // the same checks below.
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return std::nullopt;
    struct stat st {};
    QByteArray key(kKeySize, '\0');
    // A key others can read, or that is not ours, protects nothing.
    const bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                        (st.st_mode & 077) == 0 && ::read(fd, key.data(), kKeySize) == kKeySize;
    ::close(fd);
    // Any failed check, or fewer than 32 bytes read, gives no key.
    if (!usable) return std::nullopt;
    return key;
}

std::optional<QByteArray> PasswordVault::Seal(const std::string& password) const {
    const auto key = Key(true);
    if (!key) return std::nullopt;
    QByteArray nonce(kNonceSize, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), kNonceSize / 4);
    // The same key yields two subkeys: one labelled "encrypt" for the stream, and one labelled
    // "authenticate" for the tag over nonce and ciphertext.
    const QByteArray cipher = Crypt(Hmac(*key, "encrypt"), nonce, QByteArray::fromStdString(password));
    const QByteArray tag = Hmac(Hmac(*key, "authenticate"), nonce + cipher);
    // E.g. a 10-byte password gives 16 + 10 + 32 = 58 bytes, which is 80 base64 characters, or 83
    // with the prefix.
    return QByteArray(kSealPrefix) + (nonce + cipher + tag).toBase64();
}

std::optional<std::string> PasswordVault::Open(const QByteArray& sealed) const {
    if (!sealed.startsWith(kSealPrefix)) return std::nullopt;
    const QByteArray raw = QByteArray::fromBase64(sealed.mid(qsizetype(std::strlen(kSealPrefix))));
    // Anything shorter than nonce plus tag cannot be a seal; this is checked before the key file
    // is touched.
    if (raw.size() < kNonceSize + kTagSize) return std::nullopt;
    // Without a key file nothing can be opened, and none is created here.
    const auto key = Key(false);
    if (!key) return std::nullopt;
    const QByteArray nonce = raw.left(kNonceSize);
    const QByteArray cipher = raw.mid(kNonceSize, raw.size() - kNonceSize - kTagSize);
    const QByteArray tag = raw.right(kTagSize);
    // The tag is verified before any decryption; a mismatch, such as one caused by a different key
    // file, yields nothing.
    if (!EqualInConstantTime(tag, Hmac(Hmac(*key, "authenticate"), nonce + cipher))) return std::nullopt;
    return Crypt(Hmac(*key, "encrypt"), nonce, cipher).toStdString();
}

std::optional<std::string> LoadSettings(QSettings& settings, Options& options, Places& places, const PasswordVault& vault) {
    // These defaults come first so they stand when the settings are unreadable, the group is
    // missing, or a value is absent.
    options.pathToISQL = kDefaultIsql;
    options.showAllRels = false;
    options.dataCharset = 0;
    options.commitCnt = 1000;
    options.oldVersions = false;

    if (settings.status() != QSettings::NoError) return text::kSettingsUnreadable;
    // A missing group is no error: the defaults are the whole result.
    if (!settings.childGroups().contains(kSettingsGroup)) return std::nullopt;
    settings.beginGroup(kSettingsGroup);
    Reader read(settings);
    std::optional<std::string> error;
    // The first malformed value throws. Values read before it keep their new contents, the rest
    // keep their defaults, and the exception's message is returned.
    try {
        read.Take(kLogNullingFields, options.logNullingFields);
        read.Take(kLogRecordsErrors, options.logRecordsErrors);
        read.Take(kHideWrongTr, options.hideWrongTr);
        read.Take(kShowAll, options.showAllRels);
        if (auto v = read.Int(kCharset)) options.dataCharset = *v;
        read.Take(kInvokeDialog, options.invokeDialogOnDBOpen);
        // Zero or negative counts keep 1000.
        if (auto v = read.Int(kCommitGroup); v && *v > 0) options.commitCnt = *v;
        read.Take(kUtf8Convert, options.exportUTF8);
        // The other platform's stored default is dropped, so kDefaultIsql stays.
        if (auto v = read.Text(kPathIsql); v && *v != kOtherPlatformIsql) options.pathToISQL = *v;
        // A missing count is 0, stored as the text "0" with manual slot counting off; e.g. 40
        // gives "40" with it on.
        const int slotCount = read.Int(kSlotSize).value_or(0);
        options.manualMaxPageSlotCount = std::to_string(slotCount);
        options.manualSetMaxPageSlotCount = slotCount > 0;
        read.Take(kAllowDst, options.allowSelectDstDBBeforeSrc);
        read.Take(kTrimDesc, options.trimRDBDescFC);
        if (auto v = read.Int(kTrimLimit)) options.trimRDBDescFCLimit = *v;
        read.Take(kSubstitute, options.substituteDefaultValuesForNullFields);
        read.Take(kSubstOnlyNotNull, options.substOnlyNotNullDefaults);
        // "EXPORT-OldVersions" is written at close but never read: old versions are asked for anew each run.
        read.Take(kCorrectDateTime, options.correctWrongDateTime);
        if (auto v = read.Text(kPassword)) {
            // A seal that cannot be opened leaves destinationPassword as it was, without an error.
            if (auto password = vault.Open(QByteArray::fromStdString(*v))) options.destinationPassword = *password;
        }
        if (auto v = read.Text(kPlaceDatabases)) places.databases = *v;
        if (auto v = read.Text(kPlaceScripts)) places.scripts = *v;
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Reached on both paths, so the group is always closed before returning.
    settings.endGroup();
    return error;
}

std::optional<std::string> SaveSettings(QSettings& settings, const Options& options, const Places& places,
                                        const PasswordVault& vault) {
    // Nothing is written to a read-only store.
    if (!settings.isWritable()) return text::kSettingsUnwritable;
    settings.beginGroup(kSettingsGroup);
    settings.setValue(kLogNullingFields, options.logNullingFields);
    settings.setValue(kLogRecordsErrors, options.logRecordsErrors);
    settings.setValue(kHideWrongTr, options.hideWrongTr);
    settings.setValue(kShowAll, options.showAllRels);
    settings.setValue(kCharset, options.dataCharset);
    settings.setValue(kInvokeDialog, options.invokeDialogOnDBOpen);
    settings.setValue(kCommitGroup, options.commitCnt);
    settings.setValue(kUtf8Convert, options.exportUTF8);
    settings.setValue(kPathIsql, QString::fromStdString(options.pathToISQL));
    settings.setValue(kSlotSize, options.ManualSlotCount());
    settings.setValue(kAllowDst, options.allowSelectDstDBBeforeSrc);
    settings.setValue(kTrimDesc, options.trimRDBDescFC);
    settings.setValue(kTrimLimit, options.trimRDBDescFCLimit);
    settings.setValue(kSubstitute, options.substituteDefaultValuesForNullFields);
    settings.setValue(kSubstOnlyNotNull, options.substOnlyNotNullDefaults);
    settings.setValue(kOldVersions, options.oldVersions);
    settings.setValue(kCorrectDateTime, options.correctWrongDateTime);
    // The password goes only sealed; when no private key can be had it is not kept at all.
    if (auto sealed = vault.Seal(options.destinationPassword)) {
        // Latin-1 is enough because the sealed value is the ASCII prefix plus base64.
        settings.setValue(kPassword, QString::fromLatin1(*sealed));
    } else {
        settings.remove(kPassword);
    }
    settings.setValue(kPlaceDatabases, QString::fromStdString(places.databases));
    settings.setValue(kPlaceScripts, QString::fromStdString(places.scripts));
    settings.endGroup();
    // sync flushes to storage; a failure there shows only in the status checked next.
    settings.sync();
    if (settings.status() != QSettings::NoError) return text::kSettingsUnwritable;
    return std::nullopt;
}

}  // namespace korvandel::shell
