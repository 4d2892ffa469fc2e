#pragma once
// A relation's data pages read and decoded on a thread of their own, a few pages ahead of the one that
// writes them: reading and decoding take about as long as writing, so the two cores share the work. Only
// the reading thread touches the database image; the writer gets whole pages of decoded records, in page
// order, and gives each page's records back for their objects to serve again.
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "extract/records_extractor.h"

namespace korvandel {

// Decoded records of a run of consecutive data pages: handed over by the run, not by the page, so that
// the threads wait for each other seldom.
struct DecodedPages {
    RecordList records;  // TDataRecord objects, decoded, in page and slot order
    int pages = 0;
    // Per data page of the run: its place in the relation's sequence (from 1), its page number (-1 when
    // there is none), where its records end in records, and why it was left early when it was.
    struct Page {
        int index = 0;
        std::int64_t number = -1;
        std::size_t end = 0;
        std::string error;
    };
    std::vector<Page> pageList;
};

class PagePipeline {
public:
    // Starts reading data pages firstPage..PageCount() of the extractor, which must not be used elsewhere
    // until Finish has returned. With keepGoing, a page that fails to read ends only that page (its
    // error is in the run); otherwise the failure ends the reading and Finish throws it.
    explicit PagePipeline(TTableExtractor& extractor, int firstPage = 1, bool keepGoing = false);
    ~PagePipeline();
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // The next run of pages, waiting for it; nothing after the last one or once stopped.
    std::optional<DecodedPages> Next();
    void GiveBack(DecodedPages&& page);
    // Ends the reading early: the page being read is the last.
    void Stop();
    // Waits for the reading thread; rethrows what ended it, if anything did.
    void Finish();

private:
    void Read();

    static constexpr int kPagesPerRun = 16;
    static constexpr std::size_t kRunsAhead = 4;
    TTableExtractor& extractor_;
    int firstPage_;
    bool keepGoing_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<DecodedPages> ready_;
    RecordList returned_;
    bool stop_ = false;
    bool done_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace korvandel
