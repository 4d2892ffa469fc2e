// korvandel-cli records: the raw view of one relation's records, slot by slot, for a person repairing
// a file by hand.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/commands.h"
#include "cli/open_database.h"
#include "cli/selection.h"
#include <filesystem>

#include "cli/field_output.h"
#include "common/errors.h"
#include "common/options.h"
#include "metadata/formats_helper.h"
#include "records/custom_record.h"
#include "records/data_record.h"
#include "records/versions.h"
#include "storage/lowest_db_structure.h"

namespace korvandel::cli {

namespace {

// With saveBlobs, every non-NULL blob is written to the blob folder and its file named.
void AddDecodedFields(nlohmann::ordered_json& item, TDataRecord* data, bool decoded, bool saveBlobs) {
    // When the record was not decoded, `fields` is null and the `deleted_fields`, `failed_fields`
    // and `blob_files` keys are left out.
    item["decoded"] = decoded;
    if (!decoded) {
        item["fields"] = nullptr;
        return;
    }
    auto fields = nlohmann::ordered_json::array();
    auto deleted = nlohmann::ordered_json::array();
    auto files = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < data->FieldCount(); ++i) {
        // `IsFieldDeleted` and `FieldText` take a 1-based field number, while `Field` takes a
        // 0-based index, hence `i + 1`. `deleted_fields` lists the 0-based indices and gets a null
        // in `fields` at each of them.
        if (data->IsFieldDeleted(i + 1)) {
            fields.push_back(nullptr);
            deleted.push_back(i);
            continue;
        }
        const TAbstractDataField& field = data->Field(i);
        fields.push_back(FieldJson(field.Value()));
        if (const auto* blob = dynamic_cast<const TBLOBDataField*>(&field); saveBlobs && blob && !blob->IsNull()) {
            // Keys are the 0-based field index as text because JSON object keys must be strings.
            // The value is the blob field's `AsString`.
            files[std::to_string(i)] = field.AsString();
        }
    }
    item["fields"] = std::move(fields);
    item["deleted_fields"] = std::move(deleted);
    item["failed_fields"] = data->FailedFieldCount();
    if (!files.empty()) item["blob_files"] = std::move(files);
}

void PrintDecodedFields(TDataRecord* data, bool decoded, bool saveBlobs) {
    if (!decoded) {
        std::printf("    (not decoded: see the log)\n");
        return;
    }
    for (std::size_t i = 0; i < data->FieldCount(); ++i) {
        const TAbstractDataField& field = data->Field(i);
        std::string text;
        // A deleted field prints `FieldText` and a saved blob prints its `AsString`. Every other
        // field is shortened by `FieldBrief` to a limit of 60.
        if (data->IsFieldDeleted(i + 1)) {
            text = data->FieldText(i + 1, false);
        } else if (saveBlobs && dynamic_cast<const TBLOBDataField*>(&field) && !field.IsNull()) {
            text = field.AsString();
        } else {
            text = FieldBrief(field.Value(), 60);
        }
        std::printf("    %3zu %s\n", i, text.c_str());
    }
    if (data->FailedFieldCount() > 0) std::printf("    failed fields: %d\n", data->FailedFieldCount());
}

}  // namespace

CommandRunner RegisterRecords(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    // This default of -1 never reaches the runner, because `--relation-id` is required.
    auto relationId = std::make_shared<int>(-1);
    auto select = std::make_shared<std::string>("normal");
    auto decode = std::make_shared<bool>(false);
    auto blobDir = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("records", "List the records of one relation slot by slot, with --decode their values");
    AddVolumeFlags(*command, *flags);
    command->add_option("--relation-id", *relationId, "The relation's id")->required();
    command->add_option("--select", *select, "Which records: any of normal,old,deleted (comma separated)");
    command->add_flag("--decode", *decode, "Decode every field by the relation's formats");
    command->add_option("--blobs", *blobDir, "Write the content of every blob field into this folder (implies --decode)");
    return [flags, relationId, select, decode, blobDir, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        const int selection = ParseSelection(*select);
        Session session(programPath, *flags);
        OpenedVolumes opened = OpenForReading(session, *flags);
        TLowestDBStructure image(session.Ctx(), std::move(opened.volumes), {}, flags->delta);
        // Giving `--blobs` turns on decoding even without `--decode`.
        const bool decoding = *decode || !blobDir->empty();
        if (!blobDir->empty()) {
            std::error_code ec;
            // The `error_code` overload keeps `create_directories` from throwing. The
            // `is_directory` check that follows decides, and it also passes when the folder
            // already existed.
            std::filesystem::create_directories(*blobDir, ec);
            if (!std::filesystem::is_directory(*blobDir)) throw KorvandelError("Can not create the folder " + *blobDir);
        }
        // Slot limits, blobs and formats, as the field decoding needs them.
        TRDBRelationsHelper relations(image);
        // The lambda captures `relations` by reference. `relations` is declared before `blobs`, so
        // it is destroyed after it and outlives every slot-limit lookup.
        TBlobIBXEExtractor blobs(image, [&relations](int id) { return relations.GetRelationInfo(id).slotLimit; });
        std::unique_ptr<TSystemRelationReader> formatRecords;
        std::unique_ptr<TRDBFormatsHelper> formats;
        const TRDBFormat* latest = nullptr;
        FieldDecoding fieldDecoding = FieldDecoding::For(image, &blobs);
        fieldDecoding.style = DisplayStyle::Machine();
        fieldDecoding.blobFolder = *blobDir;
        std::unique_ptr<TAbstractRecordConstructor> factoryOwner;
        // Decoding reads the RDB$FORMATS records, builds the formats of this relation, takes its
        // latest format, and uses a `TDataRecordConstructor`. Otherwise the base constructor is
        // used and `formats` stays null; it is only dereferenced when `data` is non-null, which
        // needs `decoding`.
        if (decoding) {
            formatRecords = std::make_unique<TSystemRelationReader>(image, kRdbFormats);
            formats = std::make_unique<TRDBFormatsHelper>(image, blobs, formatRecords->Records(), *relationId);
            latest = formats->Latest(*relationId);
            factoryOwner = std::make_unique<TDataRecordConstructor>(image.Ods(), fieldDecoding);
        } else {
            factoryOwner = std::make_unique<TAbstractRecordConstructor>(image.Ods(), &session.Log());
        }
        TAbstractRecordConstructor& factory = *factoryOwner;
        const TRelDataPages* pages = image.DataPageLists().FindByRelation(*relationId);
        // This is a copy of the relation's page list, empty when the relation has no data pages.
        // In that case only the header, or an empty `records` array, is printed.
        const std::vector<std::uint32_t> pageList = pages ? pages->pages : std::vector<std::uint32_t>{};
        // Indexes the relation's pages so the loop can tell which slots hold differences rather
        // than whole records.
        const VersionIndex versions(image, pageList);

        nlohmann::ordered_json doc{{"relation_id", *relationId}, {"records", nlohmann::ordered_json::array()}};
        if (!flags->json) {
            std::printf("%8s %5s %4s %6s %12s %6s %9s %9s %7s %s\n", "page", "slot", "kind", "flags", "transaction",
                        "format", "back_page", "back_line", "length", "version");
        }
        for (const std::uint32_t pageNumber : pageList) {
            std::unique_ptr<TDataPage> page;
            try {
                page = std::make_unique<TDataPage>(image, pageNumber);
            } catch (const std::exception& e) {
                session.Log().Error(e.what());
                continue;
            }
            for (std::size_t slot = 0; slot < page->SlotsRead(); ++slot) {
                auto record = ReadRecord(image, *page, static_cast<int>(slot), factory, session.Ctx().options.LogRecordErrors());
                // Skips empty slots, records without a header, and fragments that are not the
                // start of a record.
                if (!record || !record->Header() || !record->Header()->IsRecordStart()) continue;
                const TRecordHeader& h = *record->Header();
                if (!SelectedVersion(h.Flags(), selection)) continue;
                std::size_t length = static_cast<std::size_t>(record->DataSize());
                bool fromDifferences = false;
                bool resolved = true;
                // A difference is rebuilt into a whole image by `ResolveVersion`, and `length`
                // becomes the rebuilt size. When rebuilding fails, the stored bytes stay in place
                // and the record is not decoded.
                if (versions.IsDifference(pageNumber, static_cast<std::uint16_t>(slot))) {
                    const RecordVersion v = ResolveVersion(image, versions, pageNumber, static_cast<std::uint16_t>(slot), factory);
                    fromDifferences = true;
                    resolved = v.resolved;
                    length = v.data.size();
                    if (resolved) record->ReplaceDataImage(v.data);
                }
                // `data` is null when not decoding, when the version is unresolved, or when the
                // factory produced something other than a `TDataRecord`.
                auto* data = decoding && resolved ? dynamic_cast<TDataRecord*>(record.get()) : nullptr;
                bool decoded = false;
                if (data) {
                    // `SetFormat` picks a format from the relation, the page's sequence and the
                    // latest format. `DecodeAndUpgrade` runs only if `SetFormat` succeeded,
                    // because of the short-circuit `&&`.
                    decoded = data->SetFormat(*relationId, *formats, page->Sequence(), latest) && data->DecodeAndUpgrade();
                }
                if (flags->json) {
                    nlohmann::ordered_json item{{"page", pageNumber}, {"slot", slot}, {"kind", static_cast<int>(h.Kind())},
                                                {"flags", h.Flags()}, {"transaction", h.TransactionNumber()},
                                                {"format", h.FormatNumber()}, {"back_page", h.BackPage()},
                                                {"back_line", h.BackLine()}, {"length", length},
                                                {"version", VersionName(h.Flags())},
                                                {"from_differences", fromDifferences}, {"resolved", resolved}};
                    if (decoding) AddDecodedFields(item, data, decoded, !blobDir->empty());
                    doc["records"].push_back(std::move(item));
                } else {
                    // `%#6x` prints the flags in hex with a `0x` prefix. The last column adds a
                    // note for records rebuilt from differences.
                    std::printf("%8u %5zu %4d %#6x %12llu %6u %9u %9u %7zu %s%s\n", pageNumber, slot,
                                static_cast<int>(h.Kind()), h.Flags(),
                                static_cast<unsigned long long>(h.TransactionNumber()), h.FormatNumber(), h.BackPage(),
                                h.BackLine(), length, VersionName(h.Flags()),
                                fromDifferences ? (resolved ? " (from differences)" : " (differences, newer version lost)") : "");
                    if (decoding) PrintDecodedFields(data, decoded, !blobDir->empty());
                }
            }
        }
        if (flags->json) std::printf("%s\n", doc.dump(2).c_str());
        // The exit code is 1 when any volume failed to open, even if every record that was read
        // got printed.
        return opened.failures.empty() ? 0 : 1;
    };
}

}  // namespace korvandel::cli
