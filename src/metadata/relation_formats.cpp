/*
 * Supplies the formats one relation's records are decoded with. Every lookup asks the stored
 * formats first, through a TRDBFormatsHelper built over the model's format records; only the
 * relation's current format number can fall back to a copy rebuilt from its RDB$RELATION_FIELDS
 * rows. The rebuild runs at most once, on the first lookup that needs it, and its result or
 * failure is cached and logged. With external metadata attached the current number stays -1, so no
 * rebuild is tried.
 */
#include "relation_formats.h"

#include "metadata/format_rebuild.h"
#include "metadata/messages.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

RelationFormats::RelationFormats(TVizudizDBStructure& model, int relationId)
    : model_(model), relationId_(relationId),
      stored_(std::make_unique<TRDBFormatsHelper>(model.Image(), model.BlobReader(), model.FormatRecords(), relationId,
                                                  model.ExternalSlot())) {
    if (!model.HasExternalMetadata()) current_ = model.RelationsReader().GetRelationInfo(relationId).format;
}

RelationFormats::~RelationFormats() = default;

const TRDBFormat* RelationFormats::RebuiltCurrent() {
    // A failed rebuild is not tried again: every later call returns nullptr at once.
    if (rebuildTried_) return rebuilt_ ? &*rebuilt_ : nullptr;
    rebuildTried_ = true;
    TLogger2& log = model_.Image().Log();
    std::vector<const RelationFieldRow*> fields;
    for (const auto& f : model_.RelationFields().Rows()) {
        if (f.relationId == relationId_) fields.push_back(&f);
    }
    // The layout rule is learnt from the formats the database still keeps, starting at the first
    // user relation, with the ODS's default as the fallback.
    const FieldLayoutRule rule =
        LearnFieldLayoutRule(model_.Formats().Formats(), model_.FirstUserRelationId(), DefaultFieldLayoutRule(model_.Ods()));
    std::string problem;
    rebuilt_ = RebuildFormat(relationId_, current_, fields, DescriptorFormOf(model_.Ods()), rule, problem);
    if (rebuilt_) {
        log.Warning(msg::FormatRebuilt(relationId_, current_, fields.size()));
    } else {
        log.Error(msg::FormatNotRebuilt(relationId_, current_, problem));
    }
    return rebuilt_ ? &*rebuilt_ : nullptr;
}

const TRDBFormat* RelationFormats::Find(int relationId, int formatNumber) {
    if (const TRDBFormat* f = stored_->Find(relationId, formatNumber)) return f;
    // Only the relation this object was made for, and only its current format number, can be
    // rebuilt; any other missing format is reported as not found.
    if (relationId != relationId_ || formatNumber != current_ || current_ < 0) return nullptr;
    return RebuiltCurrent();
}

const TRDBFormat* RelationFormats::Latest(int relationId) {
    const TRDBFormat* latest = stored_->Latest(relationId);
    if (relationId != relationId_ || current_ < 0) return latest;
    // A stored format at or past the current number is used as is: with current 7 and a stored
    // newest format 7, no rebuild happens.
    if (latest && latest->FormatNumber() >= current_) return latest;
    // The current format is lost: records written in it are read with the rebuilt one, which is also the
    // newest every older record is brought to.
    if (const TRDBFormat* rebuilt = Find(relationId, current_)) return rebuilt;
    return latest;
}

}  // namespace korvandel
