/*
 * Provides the base that check and repair procedures share: page status kept in the census, page
 * verification, data page loading with logged errors, per-relation loops and record lengths from
 * the metadata model. All of it works through one ProcedureContext, whose findings object holds
 * the header verdict so it is judged once. CheckPage reads and verifies a page only while the
 * census does not already mark it good, and VerifyPage records its result there. The model may be
 * absent; only Model() and the helpers built on it need it.
 */
#include "procedure.h"

#include "metadata/database_model.h"
#include "metadata/formats_helper.h"
#include "records/data_page.h"
#include "repair/messages.h"
#include "storage/basic_page.h"
#include "storage/census.h"
#include "storage/lowest_db_structure.h"
#include "storage/page_kinds.h"

namespace korvandel {

namespace {

// The census keeps its own mark beside the check status in the same byte.
constexpr std::uint8_t kCheckBits = kStatusGood | kStatusBad;

}  // namespace

TAbstractProcedure::TAbstractProcedure(ProcedureContext context) : ctx_(context) {
    // Findings are created when the context brings none, so Verdict can always dereference them;
    // procedures sharing one context share one verdict.
    if (!ctx_.findings) ctx_.findings = std::make_shared<RunFindings>();
}

const HeaderVerdict& TAbstractProcedure::Verdict() {
    // JudgeHeader runs only on the first call; every later call returns the stored verdict.
    if (!ctx_.findings->verdict) ctx_.findings->verdict = JudgeHeader(ctx_.image, ctx_.model);
    return *ctx_.findings->verdict;
}

FormatLength TAbstractProcedure::FormatLengths() const {
    TVizudizDBStructure* model = ctx_.model;
    if (!model) return {};
    // The lambda holds the raw model pointer, so the model must outlive it; with no model an empty
    // function is returned.
    return [model](int relationId, int formatNumber) -> std::optional<std::size_t> {
        try {
            const TRDBFormat* format = model->Formats().Find(relationId, formatNumber);
            if (!format || format->DescriptorCount() == 0) return std::nullopt;
            // The engine's record is as long as the field that ends last reaches.
            std::size_t length = 0;
            for (std::size_t i = 0; i < format->DescriptorCount(); ++i) {
                const TFormatBlobAnc& d = format->Descriptor(i);
                // Only fields with a data type count: fields at offset 0 length 4 and offset 8
                // length 10 give 18. A missing format, one without fields, or any exception gives
                // nullopt.
                if (d.DataType() != 0) length = std::max<std::size_t>(length, d.Offset() + static_cast<std::size_t>(d.Length()));
            }
            return length;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
}

std::int64_t TAbstractProcedure::PageCount() const { return static_cast<std::int64_t>(ctx_.image.Census().Count()); }

TVizudizDBStructure& TAbstractProcedure::Model() const {
    if (!ctx_.model) throw KorvandelError(msg::kNoMetadataModel);
    return *ctx_.model;
}

std::uint32_t TAbstractProcedure::OdsMajorWord() const { return OdsMajor(ctx_.image.Ods()); }

std::uint8_t TAbstractProcedure::CheckStatus(std::int64_t n) const {
    return static_cast<std::uint8_t>(ctx_.image.Census().Status(static_cast<std::size_t>(n)) & kCheckBits);
}

void TAbstractProcedure::SetCheckStatus(std::int64_t n, std::uint8_t status) {
    if (n < 0 || n >= PageCount()) return;
    auto& census = ctx_.image.Census();
    // Only the check bits are replaced; the census's own mark in the same byte is kept. Page
    // numbers outside the file are ignored.
    const auto kept = static_cast<std::uint8_t>(census.Status(static_cast<std::size_t>(n)) & ~kCheckBits);
    census.SetStatus(static_cast<std::size_t>(n), static_cast<std::uint8_t>(kept | status));
}

std::string TAbstractProcedure::RelationName(std::int64_t relationId) const {
    try {
        return Model().RelationsReader().GetRelationInfo(static_cast<int>(relationId)).name;
    } catch (const std::exception&) {
        return {};
    }
}

bool TAbstractProcedure::ForEachRelation(const std::function<bool(int, const std::string&)>& body,
                                         const std::function<std::string(int)>& summary) {
    int errors = 0;
    const auto& census = ctx_.image.Census();
    try {
        for (std::size_t k = 0; k < census.RelationCount(); ++k) {
            const int id = census.RelationAt(k);
            // body returns true when it found an error in that relation; each one adds to the
            // count passed to summary.
            if (body(id, RelationName(id))) ++errors;
        }
    } catch (const std::exception& e) {
        ctx_.log.Error(msg::AllRelationsFailed(e.what()));
        return true;
    }
    if (errors == 0) return false;
    ctx_.log.Error(summary(errors));
    return true;
}

std::unique_ptr<TDataPage> TAbstractProcedure::LoadDataPage(std::int64_t d) {
    try {
        // CheckPage returns true for a bad page, so a bad or out-of-range page yields nullptr
        // before a data page is built.
        if (CheckPage(d)) {
            ctx_.log.Error(msg::DataPageCritical(d));
            return nullptr;
        }
        auto page = std::make_unique<TDataPage>(ctx_.image, static_cast<std::uint32_t>(d));
        if (!PageTypeIs(*page, kPageData)) {
            ctx_.log.Error(msg::ExpectedDataPage(d, PageKindName(page->Type())));
            return nullptr;
        }
        return page;
    } catch (const std::exception& e) {
        ctx_.log.Error(msg::DataPageUnreadable(d, e.what()));
        return nullptr;
    }
}

bool TAbstractProcedure::CheckPage(std::int64_t n) {
    if (n < 0 || n >= PageCount()) {
        ctx_.log.Error(msg::PageOverTheEnd(n));
        return true;
    }
    // Only a page already marked good skips the read; one marked bad or not yet checked is read
    // and verified again.
    if (CheckStatus(n) == kStatusGood) return false;
    try {
        const TBasicPage page(ctx_.image, static_cast<std::uint32_t>(n));
        return VerifyPage(page);
    } catch (const std::exception& e) {
        SetCheckStatus(n, kStatusBad);
        ctx_.log.Error(msg::PageUnreadable(n, e.what()));
        return true;
    }
}

bool TAbstractProcedure::VerifyPage(const TBasicPage& page) {
    const std::int64_t n = page.PageNumber();
    if (page.Type() == 0) {
        SetCheckStatus(n, kStatusBad);
        ctx_.log.Plain(GetName() + msg::UndefinedPageType(n));
        return true;
    }
    const std::uint32_t major = OdsMajorWord();
    bool good = true;
    // Newer layouts must hold their own page number; versions above 8 must hold the checksum
    // constant; older ones pass with any nonzero type.
    if (IsFirebird12Or13(major)) {
        good = page.PageNumberWord() == static_cast<std::uint32_t>(n);
    } else if (major > 8) {
        good = page.Checksum() == kPageChecksumConstant;
    }
    SetCheckStatus(n, good ? kStatusGood : kStatusBad);
    return !good;
}

bool TAbstractProcedure::PageTypeIs(const TBasicPage& page, int type) { return page.Type() == type; }

bool TAbstractProcedure::PageNumberTypeIs(int type, std::int64_t n) {
    if (n < 0 || n >= PageCount()) return false;
    // Out-of-range or unreadable pages give false without logging or changing their check status.
    try {
        const TBasicPage page(ctx_.image, static_cast<std::uint32_t>(n));
        return PageTypeIs(page, type);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace korvandel
