/*
 * A reading thread, started by the constructor, decodes runs of 16 pages through the extractor and
 * queues them, never more than four ahead; the writer takes them with Next, hands the record
 * objects back with GiveBack, and ends with Finish, which joins and rethrows. The queue, the
 * returned records and the stop and done flags are guarded by lock_, and changed_ is notified on
 * each change, so both sides wake.
 */
#include "page_pipeline.h"

#include <algorithm>

#include "common/errors.h"

namespace korvandel {

PagePipeline::PagePipeline(TTableExtractor& extractor, int firstPage, bool keepGoing)
    : extractor_(extractor), firstPage_(std::max(firstPage, 1)), keepGoing_(keepGoing) {
    thread_ = std::thread([this] { Read(); });
}

PagePipeline::~PagePipeline() {
    // Stopping before joining wakes a reader that waits for queue room; a bare join could
    // otherwise wait forever.
    Stop();
    if (thread_.joinable()) thread_.join();
}

void PagePipeline::Read() {
    try {
        const int pages = static_cast<int>(extractor_.PageCount());
        RecordList spare;
        for (int first = firstPage_; first <= pages; first += kPagesPerRun) {
            {
                std::unique_lock guard(lock_);
                // Waits while four runs are queued and not taken.
                changed_.wait(guard, [&] { return stop_ || ready_.size() < kRunsAhead; });
                if (stop_) break;
                // Returned records are taken under the lock, but handed to Recycle outside it so
                // the writer is not held up.
                spare.swap(returned_);
            }
            extractor_.Recycle(spare);
            DecodedPages run;
            // Example: with first 17 and 40 pages this run covers 17..32; the next covers 33..40,
            // 8 pages.
            for (int n = first; n <= pages && n < first + kPagesPerRun; ++n, ++run.pages) {
                std::int64_t number = -1, sequence = 0;
                DecodedPages::Page page;
                page.index = n;
                try {
                    for (bool more = extractor_.GotoPage(n, number, sequence); more; more = extractor_.Next()) {
                        run.records.push_back(extractor_.TakeCurrent());
                    }
                } catch (const SilentAbort&) {
                    // SilentAbort ends the reading even with keepGoing.
                    throw;
                } catch (const std::exception& e) {
                    if (!keepGoing_) throw;
                    page.error = e.what();
                }
                page.number = number;
                // end is cumulative: a page's records run from the previous entry's end to this
                // one.
                page.end = run.records.size();
                run.pageList.push_back(std::move(page));
            }
            std::lock_guard guard(lock_);
            ready_.push_back(std::move(run));
            changed_.notify_all();
        }
    } catch (...) {
        std::lock_guard guard(lock_);
        // The exception is kept for Finish to rethrow; done_ is still set below, so Next never
        // waits forever.
        error_ = std::current_exception();
    }
    std::lock_guard guard(lock_);
    done_ = true;
    changed_.notify_all();
}

std::optional<DecodedPages> PagePipeline::Next() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return !ready_.empty() || done_; });
    // After Stop, runs still queued are dropped.
    if (ready_.empty() || stop_) return std::nullopt;
    DecodedPages run = std::move(ready_.front());
    ready_.pop_front();
    // Frees a slot for a reader waiting on the four-run limit.
    changed_.notify_all();
    return run;
}

void PagePipeline::GiveBack(DecodedPages&& page) {
    std::lock_guard guard(lock_);
    for (auto& record : page.records) {
        // Slots emptied by TakeCurrent hold null and are skipped.
        if (record) returned_.push_back(std::move(record));
    }
}

void PagePipeline::Stop() {
    std::lock_guard guard(lock_);
    stop_ = true;
    changed_.notify_all();
}

void PagePipeline::Finish() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(error_);
}

}  // namespace korvandel
