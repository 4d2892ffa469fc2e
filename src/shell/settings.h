#pragma once
// The options that survive a restart, kept in QSettings under the group "Reduvozor", and the places the
// file dialogs start in. Read once at start, written once at a normal close.
#include <QSettings>
#include <QString>
#include <optional>
#include <string>

#include "common/options.h"

namespace korvandel::shell {

inline constexpr const char* kSettingsOrganization = "Tarnwidge";
inline constexpr const char* kSettingsApplication = "Korvandel3";
inline constexpr const char* kSettingsGroup = "Reduvozor";
// The isql a first start names: the engine's own program on this platform, looked for in PATH when run.
inline constexpr const char* kDefaultIsql = "isql-fb";

// The last folder of each kind of file dialog, remembered apart so that choosing a script does not move
// where the next database is looked for.
struct Places {
    std::string databases;
    std::string scripts;
};

// The destination dialog's default password is kept only encrypted, with a key that belongs to the user:
// a random key in a file only its owner may read (created on first use). Without the key file the stored
// value is unreadable and the built-in default stays.
class PasswordVault {
public:
    explicit PasswordVault(QString keyFile);
    // The folder beside the user's settings where the key lives.
    static QString DefaultKeyFile();

    // Empty when the key could not be made or kept private.
    std::optional<QByteArray> Seal(const std::string& password) const;
    // Empty when the blob was not made with this user's key or was changed.
    std::optional<std::string> Open(const QByteArray& sealed) const;

private:
    std::optional<QByteArray> Key(bool create) const;
    QString keyFile_;
};

// Defaults first (the isql path, "Show all", the preview charset, the commit group and "Old versions"),
// then every stored value that exists. Returns the error text when a value could not be read; the values
// after it keep what they had.
std::optional<std::string> LoadSettings(QSettings& settings, Options& options, Places& places, const PasswordVault& vault);
// Writes every stored option; the error text when the store can not be written (nothing is then kept).
std::optional<std::string> SaveSettings(QSettings& settings, const Options& options, const Places& places,
                                        const PasswordVault& vault);

}  // namespace korvandel::shell
