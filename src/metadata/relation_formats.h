#pragma once
// The formats one relation's records are decoded with: those RDB$FORMATS keeps, and the relation's
// current format rebuilt from its fields when RDB$FORMATS has lost it.
#include <memory>
#include <optional>

#include "metadata/database_model.h"

namespace korvandel {

class RelationFormats : public FormatLookup {
public:
    RelationFormats(TVizudizDBStructure& model, int relationId);
    ~RelationFormats() override;

    const TRDBFormat* Find(int relationId, int formatNumber) override;
    const TRDBFormat* Latest(int relationId) override;
    // The number of the relation's current format (RDB$RELATIONS.RDB$FORMAT), -1 when not known.
    int CurrentNumber() const { return current_; }
    // The current format had to be rebuilt from the relation's fields.
    bool Rebuilt() const { return rebuilt_.has_value(); }

private:
    const TRDBFormat* RebuiltCurrent();

    TVizudizDBStructure& model_;
    int relationId_;
    int current_ = -1;
    std::unique_ptr<TRDBFormatsHelper> stored_;
    bool rebuildTried_ = false;
    std::optional<TRDBFormat> rebuilt_;
};

}  // namespace korvandel
