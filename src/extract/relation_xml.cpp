/*
 * Writes one relation's records as an XML file, one row element at a time, so the whole document
 * is never held in memory. SaveRelationAsXml builds an XmlRelationWriter whose Run writes the
 * declaration and the root start tag, then goes through the pages with a TTableExtractor. Each
 * current record is serialized by Row and appended to an AtomicFileWriter. XmlValueOf keeps a
 * value as text when XML can carry it and base64-encodes it otherwise. Failures of a page or a
 * record are logged and passed over, a failed write stops the pages, and progress goes to the
 * status line about once a second.
 */
#include "relation_xml.h"

#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "extract/data_preview.h"
#include "extract/messages.h"
#include "extract/records_extractor.h"
#include "records/charsets.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kLineEnd = "\r\n";

// Rounded percentage, 0 when whole is 0: 1 of 3 gives 33 and 2 of 3 gives 67.
std::int64_t Percent(std::int64_t part, std::int64_t whole) {
    return whole == 0 ? 0 : static_cast<std::int64_t>(std::nearbyint(static_cast<double>(part) * 100.0 / static_cast<double>(whole)));
}

// Lets pugixml print into a string instead of a stream.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// depth is pugixml's starting indent level; Row passes 1 so that rows sit indented under the root.
std::string Serialized(const pugi::xml_node& node, unsigned flags, unsigned depth = 0) {
    StringWriter out;
    node.print(out, "  ", flags, pugi::encoding_utf8, depth);
    return out.text;
}

// Bytes that may be text: as UTF-8 when they can be read so, nothing otherwise.
std::optional<std::string> TextOf(const std::string& bytes, int charset, bool utf8, int dataCharsetNumber) {
    // When exporting UTF-8, the bytes pass unconverted only if they are already valid UTF-8.
    // Otherwise they are converted by their charset, and only charset NONE falls back to the
    // user's data charset.
    if (utf8) return IsValidUtf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
    if (auto text = TextToUtf8(bytes, charset)) return text;
    if (charset != kCharsetNone) return std::nullopt;
    std::string read = InDataCharset(bytes, dataCharsetNumber);
    return IsValidUtf8(read) ? std::optional<std::string>(std::move(read)) : std::nullopt;
}

// Binary values are always base64. Text also falls to base64 when it can not be turned into UTF-8
// or holds characters XML forbids.
XmlValue TextOrBase64(const std::string& bytes, int charset, bool binary, bool utf8, int dataCharsetNumber) {
    if (!binary) {
        if (auto text = TextOf(bytes, charset, utf8, dataCharsetNumber); text && IsXmlText(*text)) return {std::move(*text)};
    }
    return {Base64Encode(bytes), true};
}

// The value as an attribute: plainly when XML can carry it, else base64 with a second attribute saying so.
void SetAttribute(pugi::xml_node node, const char* name, const std::string& bytes, int dataCharsetNumber) {
    // The bytes are read as charset NONE, so the data charset decides their reading.
    const XmlValue value = TextOrBase64(bytes, kCharsetNone, false, false, dataCharsetNumber);
    node.append_attribute(name) = value.text.c_str();
    // A table name that is not XML text gives table="<base64>" plus tableencoding="base64".
    if (value.base64) node.append_attribute((std::string(name) + "encoding").c_str()) = "base64";
}

// A negative or out-of-range option index falls back to the first data charset.
int DataCharsetNumber(const Options& options) {
    const auto& sets = DataCharsets();
    return options.dataCharset >= 0 && static_cast<std::size_t>(options.dataCharset) < sets.size()
               ? sets[static_cast<std::size_t>(options.dataCharset)].number
               : sets.front().number;
}

class XmlRelationWriter {
public:
    // log_ and ui_ are bound from context_, which works because context_ is declared before them.
    // The output file is opened here, at construction.
    XmlRelationWriter(TVizudizDBStructure& model, const std::string& name, int relationId, const std::string& file)
        : model_(model), context_(model.Image().Ctx()), log_(context_.log), ui_(context_.ui), name_(name),
          relationId_(relationId), file_(file), utf8_(context_.options.exportUTF8),
          charset_(DataCharsetNumber(context_.options)), out_(file) {}

    XmlExportResult Run(int firstPage, std::int64_t pageCount) {
        start_ = lastReport_ = Clock::now();
        ui_.SetStatusText(msg::SavingRelationAsXml(name_, relationId_, file_));
        log_.ExportInfo(msg::XmlStarted(file_, name_, relationId_, firstPage));
        out_.Write(RootStart());
        TTableExtractor extractor(model_, relationId_, context_.options.RecordVersionFlags(), DisplayStyle::Machine());
        // Without a target format, the committed file holds only the declaration and the root
        // start tag.
        if (!extractor.TargetFormat()) {
            ui_.ErrorBox(msg::XmlNoExtractor(relationId_), "");
            result_.noFormat = true;
            ui_.ResetProgress();
            out_.Commit();
            return result_;
        }
        pageCount_ = pageCount;
        bool writing = true;
        // Pages run from firstPage through pageCount inclusive, and the loop ends early when Page
        // reports that the file can not be written.
        for (std::int64_t n = firstPage; n <= pageCount && writing; ++n) {
            writing = Page(extractor, static_cast<int>(n));
            Report(n);
            // Page also returns early on a terminate request in the middle of a page; this check
            // then commits the file unclosed.
            if (ui_.TerminateRequested()) {
                ui_.SetStatusText(msg::kCleaningXml);
                ui_.ResetProgress();
                result_.terminated = true;
                out_.Commit();  // what was written stays, without the closing tag
                return result_;
            }
        }
        ui_.SetStatusText(msg::kCleaningXml);
        ui_.ResetProgress();
        // The closing tag is written here by hand because RootStart cut it off.
        out_.Write(std::string("</") + msg::kXmlRoot + ">" + kLineEnd);
        out_.Commit();
        result_.finished = true;
        Summary();
        return result_;
    }

private:
    // The declaration and the root's start tag, written by the XML writer and cut before its end tag.
    std::string RootStart() {
        pugi::xml_document doc;
        pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = "UTF-8";
        pugi::xml_node root = doc.append_child(msg::kXmlRoot);
        root.append_attribute("version") = "1.0";
        SetAttribute(root, "table", name_, charset_);
        root.append_attribute("relationid") = relationId_;
        root.append_attribute("extracted") = FormatDateTimeStamp(DateTime::Now()).c_str();
        // format_no_empty_element_tags makes the root print as "<root ...></root>" rather than
        // "<root .../>", so the resize below removes exactly its end tag.
        std::string element = Serialized(root, pugi::format_raw | pugi::format_no_empty_element_tags);
        element.resize(element.size() - (std::string("</") + msg::kXmlRoot + ">").size());
        return Serialized(declaration, pugi::format_raw) + kLineEnd + element + kLineEnd;
    }

    // The page's records; false when the file can not be written any more.
    bool Page(TTableExtractor& extractor, int n) {
        bool found = false;
        try {
            // When GotoPage throws, found stays false, the page is skipped, and the logged page
            // and sequence are the ones last set.
            found = extractor.GotoPage(n, page_, sequence_);
        } catch (const std::exception& e) {
            log_.ExportError(msg::XmlNextRecordsFailed(page_, sequence_, relationId_, e.what()));
        }
        while (found) {
            // rows counts every record reached, while written counts only those that serialized;
            // the difference is reported as skipped.
            ++result_.rows;
            std::string row;
            try {
                row = Row(*extractor.CurrentRecord());
            } catch (const std::exception& e) {
                log_.ExportError(msg::XmlRecordFailed(result_.rows, page_, sequence_, relationId_, e.what()));
            }
            // An empty row means Row threw, since a serialized row always holds at least its tag.
            if (!row.empty()) {
                try {
                    out_.Write(row);
                } catch (const std::exception& e) {
                    ui_.ErrorBox(msg::XmlWriteFailed(ErrorClassName(e), e.what()), "");
                    return false;
                }
                ++result_.written;
            }
            if (ui_.TerminateRequested()) return true;
            try {
                found = extractor.Next();
            } catch (const std::exception& e) {
                log_.ExportError(msg::XmlNextRecordsFailed(page_, sequence_, relationId_, e.what()));
                // A failing Next ends this page only; the next page starts anew through GotoPage.
                found = false;
            }
        }
        return true;
    }

    std::string Row(const TDataRecord& record) {
        // One document is reused and reset for each row, so only a single row is in memory.
        doc_.reset();
        pugi::xml_node row = doc_.append_child(msg::kXmlRow);
        row.append_attribute("rowno") = result_.rows;
        int pos = 0;
        // pos counts only the fields written, while datarecno keeps the record's index. With field
        // 2 deleted, the third field gets pos 2 and datarecno 2.
        for (std::size_t i = 1; i <= record.FieldCount(); ++i) {
            if (record.IsFieldDeleted(i)) {
                if (context_.options.logDeletedFlds) {
                    log_.ExportInfo(msg::XmlDeletedField(result_.rows, page_, sequence_, name_, relationId_, record.FormatNumber()));
                }
                continue;
            }
            const TAbstractDataField& field = record.Field(i - 1);
            pugi::xml_node node = row.append_child(msg::kXmlField);
            node.append_attribute("pos") = ++pos;
            node.append_attribute("datarecno") = static_cast<unsigned long long>(i - 1);
            const XmlValue value = XmlValueOf(field.Value(), field.IsNull(), utf8_, charset_);
            if (value.null) {
                node.append_attribute("null") = "true";
            } else {
                if (value.base64) node.append_attribute("encoding") = "base64";
                node.text().set(value.text.c_str());
            }
        }
        // nulledRecords counts records with at least one failed field, and nulledFields counts
        // their failed fields.
        if (record.FailedFieldCount() > 0) {
            result_.nulledFields += record.FailedFieldCount();
            ++result_.nulledRecords;
        }
        // Trailing newlines are stripped so that each row ends with exactly one CRLF.
        std::string text = Serialized(row, pugi::format_indent, 1);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text + kLineEnd;
    }

    // At most about once a second: progress, rates since the last report, and what was skipped or NULLed.
    void Report(std::int64_t n) {
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - lastReport_).count();
        // Reports come at most once every 1.001 seconds, with rates measured over the time since
        // the last report.
        if (seconds < 1.001) return;
        ui_.SetProgress(n, pageCount_ - 1, 0);
        const std::string pageRate = fmt::format("{:.2f}", static_cast<double>(n - lastPages_) / seconds);
        const std::string recordRate = fmt::format("{:.2f}", static_cast<double>(result_.written - lastWritten_) / seconds);
        std::string line = msg::XmlProgress(name_, relationId_, n, pageCount_, result_.written, pageRate, recordRate);
        // With 200 rows reached and 190 written, the line reports 10 skipped, 5%.
        if (result_.rows != result_.written) {
            line += msg::XmlProgressSkipped(result_.rows - result_.written, Percent(result_.rows - result_.written, result_.rows));
        }
        if (result_.nulledFields > 0 && result_.written > 0) {
            line += msg::XmlProgressNulled(result_.nulledFields, Percent(result_.nulledRecords, result_.written));
        }
        ui_.SetStatusText(line);
        ui_.Pump();
        lastReport_ = now;
        lastPages_ = n;
        lastWritten_ = result_.written;
    }

    void Summary() {
        std::string line = msg::XmlSummary(name_, relationId_, result_.written, result_.rows);
        if (result_.rows > 0) {
            // Unlike Report, the skipped part is added whenever any row was reached, even when
            // none was skipped.
            line += msg::XmlSummarySkipped(result_.rows - result_.written, Percent(result_.rows - result_.written, result_.rows));
        }
        if (result_.written > 0 && result_.nulledFields > 0) {
            line += msg::XmlSummaryNulled(result_.nulledFields, Percent(result_.nulledRecords, result_.written));
        }
        result_.summary = line;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
        log_.ExportInfo(line + " (" + TrimControl(FormatDuration(ms)) + ")");
    }

    TVizudizDBStructure& model_;
    Context& context_;
    TLogger2& log_;
    UiServices& ui_;
    std::string name_;
    int relationId_;
    std::string file_;
    bool utf8_;
    int charset_;
    AtomicFileWriter out_;
    pugi::xml_document doc_;
    XmlExportResult result_;
    std::int64_t pageCount_ = 0;
    std::int64_t page_ = -1;
    std::int64_t sequence_ = -1;
    Clock::time_point start_, lastReport_;
    std::int64_t lastPages_ = 0;
    std::int64_t lastWritten_ = 0;
};

}  // namespace

// Control bytes below 0x20 other than tab, CR and LF are rejected. EF BF BE and EF BF BF encode
// U+FFFE and U+FFFF. The whole text must then be valid UTF-8.
bool IsXmlText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
        // U+FFFE and U+FFFF are no characters of XML either.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            return false;
        }
    }
    return IsValidUtf8(text);
}

// A null value comes first, so a null field never yields text. Blobs of subtype 1 are read as text
// in charset NONE, other subtypes become base64, and every remaining type is taken as its machine
// text.
XmlValue XmlValueOf(const FieldValue& value, bool isNull, bool utf8, int dataCharsetNumber) {
    if (isNull) return {{}, false, true};
    if (const auto* text = std::get_if<TextValue>(&value)) {
        return TextOrBase64(text->bytes, text->charset, text->IsBinary(), utf8, dataCharsetNumber);
    }
    if (const auto* blob = std::get_if<BlobValue>(&value)) {
        const std::string bytes(blob->bytes.begin(), blob->bytes.end());
        return TextOrBase64(bytes, kCharsetNone, blob->subType != 1, utf8, dataCharsetNumber);
    }
    return {MachineText(value)};
}

// Each call makes its own writer, so no state carries from one export to the next.
XmlExportResult SaveRelationAsXml(TVizudizDBStructure& model, const std::string& relationName, int relationId,
                                  const std::string& fileName, int firstPage, std::int64_t pageCount) {
    return XmlRelationWriter(model, relationName, relationId, fileName).Run(firstPage, pageCount);
}

}  // namespace korvandel
