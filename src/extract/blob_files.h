#pragma once
// Every blob of a damaged database written to a file of its own, found three ways: through the blob
// records on the user relations' data pages, through the small-blob pages of the InterBase versions that
// keep blob records there, and through the census's blob pages whose lead page no blob record named (the
// blobs whose owner is lost). Blob pages are found by lead page and sequence, not through pointer pages
// or page vectors, so damage there hides nothing that is still on disk.
#include <cstdint>
#include <string>

#include "metadata/database_model.h"

namespace korvandel {

struct BlobFilesResult {
    std::int64_t inlineBlobs = 0;    // blob records with their data on their own page
    std::int64_t externalBlobs = 0;  // blob records whose data is on blob pages
    std::int64_t lostBlobs = 0;      // blob page chains no blob record named
    std::int64_t filesWritten = 0;
    std::int64_t incomplete = 0;     // written with "_bad": less was there than the blob claims
    bool terminated = false;         // the user's terminate request ended it; no summary then
    std::string summary;             // the closing message, empty when terminated

    bool AnyFound() const { return inlineBlobs > 0 || externalBlobs > 0 || lostBlobs > 0; }
};

// The names the files take, each made safe and cut to the file system's limit with its suffix kept.
std::string BlobRelationFolder(const std::string& relationName, int relationId);
std::string BlobFileName(const std::string& relationName, int relationId, std::uint32_t page, std::uint32_t slot,
                         std::uint32_t leadPage, bool complete);
// page: the blob page the chain was found by; position: that page's place among the census's blob links.
std::string LostBlobFileName(std::uint32_t page, std::size_t position, std::uint32_t leadPage, bool complete);

// Whether the folder exists and holds anything.
bool FolderHasEntries(const std::string& folder);

// Writes the blobs under folder (made when missing): one folder per relation, "Lost" for the chains
// without a blob record. Zero-length blobs are counted but not written. The terminate request of the
// user-interface services ends it between pages. Throws KorvandelError when the folder can not be made.
BlobFilesResult ExtractAllBlobsTo(TVizudizDBStructure& model, const std::string& folder);

}  // namespace korvandel
