#pragma once
// "FB/IB Database": the connect/create dialog over the destination's form. Each press of its button
// runs the press the destination side gives; the dialog closes when that succeeds.
#include <QDialog>
#include <string>

#include "destination/dm_data.h"

namespace korvandel::shell {

class CreateDbDialog : public QDialog, public fb::ConnectDialogDriver {
    Q_OBJECT
public:
    // programFolder: where the LIBS/ client libraries are looked for.
    explicit CreateDbDialog(std::string programFolder, QWidget* parent = nullptr);
    ~CreateDbDialog() override;

    // Shows the form modally; true when a press succeeded.
    bool Run(fb::ConnectForm& form, const std::string& caption, const std::function<bool()>& press) override;

    // A file filter of the "Caption|*.a;*.b|..." form as Qt's file dialog takes it.
    static QString QtFilter(const std::string& filter);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace korvandel::shell
