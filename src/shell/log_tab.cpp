/*
 * Shows a log file in a read-only viewer and keeps it current by reading only the bytes added
 * since the last read. LogTab keeps the file name, the count of bytes already shown and a
 * ByteDecoder built from the UTF-8 check and the code page list. Changing either of those builds a
 * new decoder and reads again from byte zero. A one-second timer calls CatchUp while following is
 * on and the tab is visible, and a file that shrinks is read again from its start. Search goes
 * through a replaceable dialog callback, remembers the last request for next and previous, and
 * keeps the searched texts at the top of the combo's list.
 */
#include "log_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <iconv.h>
#include <memory>

#include "common/messages.h"
#include "shell/window_texts.h"

namespace korvandel::shell {

namespace {

// The code page each entry of the list reads with, by the names the C library knows; alternatives after
// '|' stand in where the first is missing (the nearest code page that the library has).
constexpr std::array<const char*, 72> kIconvNames = {
    "CP1252", "CP437", "IBM037", "KOI8-R", "ISO-8859-1", "MACINTOSH", "CP850", "ISO-8859-1", "ISO-8859-15",
    "MACINTOSH", "CP1252", "CP852", "ISO-8859-2", "MAC-CENTRALEUROPE", "CP1250", "CP775", "ISO-8859-4",
    "ISO-8859-13", "CP1257", "CP866", "ISO-8859-5", "KOI8-R", "KOI8-U", "MACCYRILLIC", "MAC-UK", "CP1251",
    "CP437", "CP737", "ISO-8859-7", "MACGREEK|ISO-8859-7", "CP1253", "ISO-8859-3", "CP857", "ISO-8859-9",
    "MACTURKISH|ISO-8859-9", "CP1254", "ASMO-708", "CP720|CP864", "CP864", "ISO-8859-6", "MACARABIC|ISO-8859-6",
    "CP1256", "CP862", "ISO-8859-8", "ISO-8859-8", "MACHEBREW|ISO-8859-8", "CP1255", "CP874", "CP1258",
    "IBM037", "IBM500", "IBM1047", "IBM870", "IBM423", "IBM875", "IBM273", "IBM277", "IBM278", "IBM285",
    "IBM297", "IBM871", "IBM880", "IBM1025", "IBM280", "IBM284", "IBM290", "IBM833|IBM933", "IBM420", "IBM424",
    "IBM838|IBM1160", "IBM905", "IBM1026"};
// The code page list ends in two entries that have no iconv name. ByteDecoder reads those last two
// places as UTF-16 little and big endian, so the two lists must stay aligned.
static_assert(kIconvNames.size() + 2 == text::kLogEncodings.size());

// Bytes of the file to text, in pieces: a character cut at the end of one piece is finished by the next.
class ByteDecoder {
public:
    // Picks one of two back ends. One is a stateful QStringDecoder, which itself carries a cut
    // character into the next piece; the other is an iconv descriptor that converts to UTF-8. The
    // UTF-8 check wins over any code page.
    ByteDecoder(int encoding, bool utf8) {
        if (utf8) {
            qt_ = std::make_unique<QStringDecoder>(QStringDecoder::Utf8);
        } else if (encoding == int(kIconvNames.size())) {
            qt_ = std::make_unique<QStringDecoder>(QStringDecoder::Utf16LE);
        } else if (encoding == int(kIconvNames.size()) + 1) {
            qt_ = std::make_unique<QStringDecoder>(QStringDecoder::Utf16BE);
        } else {
            // A place outside the iconv part of the list falls back to the first entry.
            const int index = encoding >= 0 && encoding < int(kIconvNames.size()) ? encoding : 0;
            // Names are tried left to right, and the first one that iconv_open accepts is kept.
            // For example, "MACGREEK|ISO-8859-7" uses the second name only when the first can not
            // be opened.
            for (const QString& name : QString(kIconvNames[index]).split('|')) {
                cd_ = ::iconv_open("UTF-8", name.toLatin1().constData());
                if (cd_ != reinterpret_cast<iconv_t>(-1)) break;
            }
            // When no name opens, the bytes are read as Latin-1 instead of failing. cd_ then stays
            // invalid and Decode goes through qt_.
            if (cd_ == reinterpret_cast<iconv_t>(-1)) qt_ = std::make_unique<QStringDecoder>(QStringDecoder::Latin1);
        }
    }
    // Only a descriptor that opened is closed; the invalid value marks that none did.
    ~ByteDecoder() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd_);
    }
    // Copying is deleted because a copy would close the same iconv descriptor twice.
    ByteDecoder(const ByteDecoder&) = delete;
    ByteDecoder& operator=(const ByteDecoder&) = delete;

    // Converts one piece and returns the text that is complete; the tail of a cut character waits
    // in pending_ until the next call. For example, a piece that ends in the first two bytes of a
    // three-byte character leaves those two bytes pending, and the next piece is converted after
    // them.
    QString Decode(const QByteArray& bytes) {
        if (qt_) return qt_->decode(bytes);
        QByteArray input = pending_ + bytes;
        pending_.clear();
        QByteArray out;
        char* in = input.data();
        size_t inLeft = size_t(input.size());
        // Output goes through a fixed buffer; a longer result just takes more passes of the loop.
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            // iconv moves in and inLeft past what it converted, and outPtr and outLeft past what
            // it wrote, so the append below takes exactly the bytes written in this pass.
            const size_t r = ::iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, qsizetype(sizeof buffer - outLeft));
            // Any result other than size_t(-1) means the whole input was converted.
            if (r != size_t(-1)) break;
            // E2BIG means the buffer is full. Its contents were already appended above, so the
            // loop goes on with an empty buffer.
            if (errno == E2BIG) continue;
            if (errno == EINVAL) {  // a character cut by the end of the piece
                pending_ = QByteArray(in, qsizetype(inLeft));
                break;
            }
            // Any other failure puts the replacement character, in UTF-8, in place of the
            // offending byte. That byte is then skipped so the loop moves forward.
            out.append("\xEF\xBF\xBD");  // a byte the code page has no character for
            ++in;
            --inLeft;
        }
        return QString::fromUtf8(out);
    }

private:
    std::unique_ptr<QStringDecoder> qt_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    QByteArray pending_;
};

// The log's lines end in CR LF; the viewer wants bare line feeds.
QString WithoutCarriageReturns(QString text) {
    // Removes every CR, not only the ones in front of a line feed.
    text.remove('\r');
    return text;
}

}  // namespace

// Fills the dialog from the proposed request. The two direction buttons share a parent, so
// checking one leaves the other clear.
FindTextDialog::FindTextDialog(const SearchRequest& proposed, QWidget* parent) : QDialog(parent) {
    setWindowTitle(text::kSearchTitle);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    text_ = new QLineEdit(proposed.text, this);
    form->addRow(text::kTextToFind, text_);
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    auto* options = new QGroupBox(text::kOptions, this);
    auto* optionsLayout = new QVBoxLayout(options);
    caseSensitive_ = new QCheckBox(text::kCaseSensitive, options);
    caseSensitive_->setChecked(proposed.caseSensitive);
    wholeWords_ = new QCheckBox(text::kWholeWords, options);
    wholeWords_->setChecked(proposed.wholeWords);
    optionsLayout->addWidget(caseSensitive_);
    optionsLayout->addWidget(wholeWords_);
    auto* direction = new QGroupBox(text::kDirection, this);
    auto* directionLayout = new QVBoxLayout(direction);
    forward_ = new QRadioButton(text::kForward, direction);
    backward_ = new QRadioButton(text::kBackward, direction);
    (proposed.backward ? backward_ : forward_)->setChecked(true);
    directionLayout->addWidget(forward_);
    directionLayout->addWidget(backward_);
    row->addWidget(options);
    row->addWidget(direction);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(text::kSearchOk, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(text::kSearchCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The proposed text is selected so that typing replaces it.
    text_->selectAll();
}

// Forward is stored only as the absence of backward.
SearchRequest FindTextDialog::Request() const {
    return {text_->text(), caseSensitive_->isChecked(), wholeWords_->isChecked(), backward_->isChecked()};
}

// Widgets and state behind LogTab. loadedBytes is the file offset read so far, and the decoder has
// consumed exactly those bytes; wherever the view is cleared, both are reset together.
struct LogTab::Impl {
    QToolBar* toolBar = nullptr;
    QAction* wrap = nullptr;
    QAction* utf8 = nullptr;
    QComboBox* encodings = nullptr;
    QComboBox* search = nullptr;
    QAction* findNext = nullptr;
    QAction* findPrevious = nullptr;
    QPlainTextEdit* viewer = nullptr;
    QLabel* status = nullptr;
    QTimer* follow = nullptr;

    QString fileName;
    bool fileOpen = false;
    qint64 loadedBytes = 0;
    std::unique_ptr<ByteDecoder> decoder;
    // The last accepted search; FindNext and FindPrevious reuse its text and its case option.
    SearchRequest remembered{text::kInitialSearch, false, false, false};
    // Returns the chosen request, or nullopt on cancel. The constructor installs the modal dialog,
    // and SetSearchDialog can replace it.
    std::function<std::optional<SearchRequest>(const SearchRequest&)> askSearch;

    // The tooltip repeats the text so that a long path cut off by the status bar can still be
    // read.
    void SetStatus(const QString& text) {
        status->setText(text);
        status->setToolTip(text);
    }
    // Reads the current combo place and the UTF-8 check. It is called before any read from byte
    // zero, so no pending bytes carry over from the previous read.
    void NewDecoder() { decoder = std::make_unique<ByteDecoder>(encodings->currentIndex(), utf8->isChecked()); }
};

LogTab::LogTab(UiServices& ui, QWidget* parent) : QWidget(parent), impl_(new Impl), ui_(ui) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    impl_->toolBar = new QToolBar(this);
    QAction* openFolder = impl_->toolBar->addAction(text::kOpenFolder);
    QAction* refresh = impl_->toolBar->addAction(text::kRefresh);
    impl_->toolBar->addSeparator();
    impl_->wrap = impl_->toolBar->addAction(text::kWrapText);
    impl_->wrap->setCheckable(true);
    impl_->utf8 = impl_->toolBar->addAction(text::OnThisPlatform(text::kRtfUtf8));
    impl_->utf8->setObjectName("acUtf8");
    impl_->utf8->setCheckable(true);
    impl_->encodings = new QComboBox(this);
    impl_->encodings->setObjectName("cbEncoding");
    // Combo entries follow kLogEncodings order, so the combo index is the encoding number that
    // ByteDecoder expects.
    for (const char* name : text::kLogEncodings) impl_->encodings->addItem(text::OnThisPlatform(name));
    impl_->encodings->setMaxVisibleItems(20);
    impl_->toolBar->addWidget(impl_->encodings);
    impl_->toolBar->addSeparator();
    impl_->search = new QComboBox(this);
    impl_->search->setEditable(true);
    impl_->search->setInsertPolicy(QComboBox::NoInsert);
    impl_->search->setMinimumContentsLength(18);
    impl_->search->addItem(text::kInitialSearch);
    impl_->toolBar->addWidget(impl_->search);
    QAction* findFirst = impl_->toolBar->addAction(text::kFindFirst);
    impl_->findNext = impl_->toolBar->addAction(text::kFindNext);
    impl_->findPrevious = impl_->toolBar->addAction(text::kFindPrevious);
    // Next and previous stay disabled until a search finds something, and editing the combo text
    // disables them again.
    impl_->findNext->setEnabled(false);
    impl_->findPrevious->setEnabled(false);
    layout->addWidget(impl_->toolBar);

    impl_->viewer = new QPlainTextEdit(this);
    impl_->viewer->setReadOnly(true);
    impl_->viewer->setLineWrapMode(QPlainTextEdit::NoWrap);
    impl_->viewer->setFont(QFont("Monospace"));
    impl_->viewer->setUndoRedoEnabled(false);
    layout->addWidget(impl_->viewer, 1);
    auto* statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    impl_->status = new QLabel(this);
    statusBar->addWidget(impl_->status, 1);
    layout->addWidget(statusBar);
    // A decoder must exist before the first CatchUp, because CatchUp decodes without checking for
    // one.
    impl_->NewDecoder();

    impl_->follow = new QTimer(this);
    impl_->follow->setInterval(1000);
    // Fires every second. Reading is skipped while following is off or the tab is hidden, and
    // CatchUp returns at once when no file is open.
    connect(impl_->follow, &QTimer::timeout, this, [this] {
        if (following_ && isVisible()) CatchUp();
    });
    impl_->follow->start();

    // Without a file there is no folder to open.
    connect(openFolder, &QAction::triggered, this, [this] {
        if (impl_->fileName.isEmpty()) return;
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(impl_->fileName).absolutePath()));
    });
    // Reads the whole file again from its start, unlike the tab's Refresh, which only appends.
    connect(refresh, &QAction::triggered, this, [this] {
        Reload();
        ScrollToEnd();
    });
    connect(impl_->wrap, &QAction::toggled, this, &LogTab::SetWrap);
    connect(impl_->utf8, &QAction::toggled, this, &LogTab::SetUtf8);
    connect(impl_->encodings, &QComboBox::currentIndexChanged, this, &LogTab::SetEncoding);
    connect(findFirst, &QAction::triggered, this, &LogTab::FindFirst);
    connect(impl_->findNext, &QAction::triggered, this, &LogTab::FindNext);
    connect(impl_->findPrevious, &QAction::triggered, this, &LogTab::FindPrevious);
    // Enter is taken before the combo sees it: the combo would hand it to its line edit a second time.
    impl_->search->lineEdit()->installEventFilter(this);
    // The remembered request no longer matches the typed text, so next and previous wait for a new
    // search.
    connect(impl_->search->lineEdit(), &QLineEdit::textEdited, this, [this] {
        impl_->findNext->setEnabled(false);
        impl_->findPrevious->setEnabled(false);
    });
    impl_->askSearch = [this](const SearchRequest& proposed) -> std::optional<SearchRequest> {
        FindTextDialog dialog(proposed, this);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.Request();
    };
    // Starts with no file: the toolbar is hidden and the status says that none is selected.
    OpenFile({});
}

LogTab::~LogTab() { delete impl_; }

bool LogTab::eventFilter(QObject* watched, QEvent* event) {
    // Only Return and Enter in the combo's line edit are taken; every other key and every other
    // object goes to the base filter.
    if (watched == impl_->search->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            FindFromCombo();
            // Returning true consumes the key, so the combo does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Hides the toolbar for an empty name; otherwise the file is read through Reload.
void LogTab::OpenFile(const QString& fileName) {
    impl_->fileName = fileName;
    impl_->viewer->clear();
    impl_->loadedBytes = 0;
    impl_->fileOpen = false;
    impl_->toolBar->setVisible(!fileName.isEmpty());
    if (fileName.isEmpty()) {
        impl_->SetStatus(text::kNoFileSelected);
        return;
    }
    Reload();
}

// The view and the offset are cleared first, so a failed read leaves an empty viewer. A missing
// file reports itself and leaves fileOpen false, so the next Refresh tries Reload again.
void LogTab::Reload() {
    impl_->viewer->clear();
    impl_->loadedBytes = 0;
    impl_->fileOpen = false;
    if (impl_->fileName.isEmpty()) return;
    const QFileInfo info(impl_->fileName);
    const std::string name = impl_->fileName.toStdString();
    if (!info.exists()) {
        impl_->SetStatus(QString::fromStdString(text::FileNotExists(name)));
        return;
    }
    impl_->fileOpen = true;
    impl_->NewDecoder();
    // CatchUp clears fileOpen when the file can not be opened. Its error box is then the only
    // report, and the status is left as it was.
    CatchUp();
    if (!impl_->fileOpen) return;
    // An empty file gets its own status. CatchUp replaces it with the file name once bytes arrive.
    impl_->SetStatus(info.size() == 0 ? QString::fromStdString(text::FileIsEmpty(name)) : impl_->fileName);
}

// Appends when the file is open; otherwise it retries the full reload, which reports a missing or
// unreadable file again.
void LogTab::Refresh() {
    if (impl_->fileOpen) {
        CatchUp();
    } else {
        Reload();
    }
}

// Reads from loadedBytes to the current size and appends the decoded text at the end of the
// document. A failed open shows an error box and clears fileOpen, which stops the timer's reads
// until the next Reload.
void LogTab::CatchUp() {
    if (!impl_->fileOpen) return;
    QFile file(impl_->fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        impl_->fileOpen = false;
        ui_.ErrorBox(text::LoadLogFailed(text::CantReadFile(impl_->fileName.toStdString()) + "\r\n" +
                                         file.errorString().toStdString()),
                     msg::kAppTitle);
        return;
    }
    const qint64 size = file.size();
    // Nothing new: no read and no repaint.
    if (size == impl_->loadedBytes) return;
    if (size < impl_->loadedBytes) {  // the file was cut or replaced: read it again from its start
        impl_->viewer->clear();
        impl_->loadedBytes = 0;
        impl_->NewDecoder();
    }
    // A failed seek leaves loadedBytes unchanged, so the next call tries the same range again.
    if (!file.seek(impl_->loadedBytes)) return;
    const QByteArray bytes = file.read(size - impl_->loadedBytes);
    // Advances by what was actually read, which can be less than was asked for.
    impl_->loadedBytes += bytes.size();
    QScrollBar* bar = impl_->viewer->verticalScrollBar();
    // Taken before the insert. The view keeps to the end only if it was already at the end, so a
    // reader who scrolled up is not pulled down.
    const bool atEnd = bar->value() == bar->maximum();
    // The reader's cursor (where a search starts) stays where it was while text is added behind it.
    const QTextCursor reader = impl_->viewer->textCursor();
    const int anchor = reader.anchor();
    const int position = reader.position();
    // A separate cursor does the insert at the end, so the viewer's own cursor and selection are
    // not used for it.
    QTextCursor cursor(impl_->viewer->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(WithoutCarriageReturns(impl_->decoder->Decode(bytes)));
    // Only when the insert moved the viewer's cursor, the anchor is set first and then the
    // position, so the selection keeps its direction.
    if (impl_->viewer->textCursor().position() != position || impl_->viewer->textCursor().anchor() != anchor) {
        QTextCursor restored = impl_->viewer->textCursor();
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
        impl_->viewer->setTextCursor(restored);
    }
    if (atEnd) bar->setValue(bar->maximum());
    // Replaces an "is empty" status with the file name once something was read. The comparison
    // avoids setting the same text every second.
    if (impl_->loadedBytes > 0 && impl_->status->text() != impl_->fileName) impl_->SetStatus(impl_->fileName);
}

void LogTab::ScrollToEnd() {
    // Only the view moves: a search still starts from the reader's cursor.
    QScrollBar* bar = impl_->viewer->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Turning following on catches up at once instead of waiting for the next tick.
void LogTab::SetFollowing(bool following) {
    following_ = following;
    if (following) CatchUp();
}

QString LogTab::StatusText() const { return impl_->status->text(); }
bool LogTab::ToolBarShown() const { return !impl_->toolBar->isHidden(); }
QPlainTextEdit* LogTab::Viewer() const { return impl_->viewer; }
QComboBox* LogTab::SearchCombo() const { return impl_->search; }
bool LogTab::FindNextEnabled() const { return impl_->findNext->isEnabled(); }

// Called from outside with a new place, it only sets the combo. The combo's currentIndexChanged
// signal then calls back here with matching values, and that call reloads, so one change reloads
// once.
void LogTab::SetEncoding(int index) {
    if (impl_->encodings->currentIndex() != index) {
        impl_->encodings->setCurrentIndex(index);  // comes back here through the signal
        return;
    }
    Reload();
}

// Makes the same round trip through the action's toggled signal as SetEncoding. The code page
// combo is disabled while UTF-8 is on, because the decoder ignores it then.
void LogTab::SetUtf8(bool utf8) {
    if (impl_->utf8->isChecked() != utf8) {
        impl_->utf8->setChecked(utf8);
        return;
    }
    impl_->encodings->setEnabled(!utf8);
    Reload();
}

// Setting the check emits toggled, which calls back here; applying the wrap mode a second time
// changes nothing.
void LogTab::SetWrap(bool wrap) {
    if (impl_->wrap->isChecked() != wrap) impl_->wrap->setChecked(wrap);
    impl_->viewer->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void LogTab::SetSearchDialog(std::function<std::optional<SearchRequest>(const SearchRequest&)> ask) {
    impl_->askSearch = std::move(ask);
}

QStringList LogTab::History() const {
    QStringList items;
    for (int i = 0; i < impl_->search->count(); ++i) items << impl_->search->itemText(i);
    return items;
}

// Proposes the combo text with the remembered options; an empty combo falls back to the viewer's
// selection. A cancelled dialog changes nothing.
void LogTab::FindFirst() {
    SearchRequest proposed = impl_->remembered;
    proposed.text = impl_->search->currentText();
    const QString selected = impl_->viewer->textCursor().selectedText();
    if (proposed.text.isEmpty() && !selected.isEmpty()) proposed.text = selected;
    const auto request = impl_->askSearch(proposed);
    if (!request) return;
    Search(*request);
}

// Enter with text searches at once with the remembered options; with nothing typed it opens the
// dialog instead.
void LogTab::FindFromCombo() {
    const QString typed = impl_->search->currentText();
    if (typed.isEmpty()) {
        FindFirst();
        return;
    }
    SearchRequest request = impl_->remembered;
    request.text = typed;
    Search(request);
}

// An empty text only beeps. Otherwise the request becomes the remembered one, and its text goes
// into the history before the search.
bool LogTab::Search(const SearchRequest& request) {
    if (request.text.isEmpty()) {
        QApplication::beep();
        return false;
    }
    impl_->remembered = request;
    // The text goes to the top of the history, once, and the history keeps the newest ten.
    QComboBox* combo = impl_->search;
    // Walks from the end so that removing an item does not shift the ones still to be checked. For
    // example, history [a, b, c] and a search for b gives [b, a, c].
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemText(i) == request.text) combo->removeItem(i);
    }
    combo->insertItem(0, request.text);
    while (combo->count() > text::kSearchHistory) combo->removeItem(combo->count() - 1);
    combo->setCurrentIndex(0);

    QTextDocument::FindFlags flags;
    if (request.caseSensitive) flags |= QTextDocument::FindCaseSensitively;
    if (request.wholeWords) flags |= QTextDocument::FindWholeWords;
    if (request.backward) flags |= QTextDocument::FindBackward;
    // Searches from the viewer's cursor and selects the match, so the next search starts after it.
    const bool found = impl_->viewer->find(request.text, flags);
    // Next and previous become usable only after a search that found something.
    impl_->findNext->setEnabled(found);
    impl_->findPrevious->setEnabled(found);
    if (!found) ui_.WarningBox(text::kSearchNotFound, msg::kAppTitle);
    return found;
}

// Searches forward from the viewer's cursor with the remembered text and its case option only. It
// beeps when nothing has been searched for yet.
bool LogTab::FindNext() {
    const SearchRequest& r = impl_->remembered;
    if (r.text.isEmpty()) {
        QApplication::beep();
        return false;
    }
    QTextDocument::FindFlags flags;
    if (r.caseSensitive) flags |= QTextDocument::FindCaseSensitively;
    const bool found = impl_->viewer->find(r.text, flags);
    if (!found) ui_.WarningBox(text::kSearchNotFound, msg::kAppTitle);
    return found;
}

// Works like FindNext, but backward from the viewer's cursor.
bool LogTab::FindPrevious() {
    const SearchRequest& r = impl_->remembered;
    if (r.text.isEmpty()) {
        QApplication::beep();
        return false;
    }
    QTextDocument::FindFlags flags = QTextDocument::FindBackward;
    if (r.caseSensitive) flags |= QTextDocument::FindCaseSensitively;
    const bool found = impl_->viewer->find(r.text, flags);
    if (!found) ui_.WarningBox(text::kSearchNotFound, msg::kAppTitle);
    return found;
}

}  // namespace korvandel::shell
