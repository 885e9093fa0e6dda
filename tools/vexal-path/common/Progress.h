// A progress bar on stderr: "[#####      ] 20% 80/400, 3 s left".
#ifndef VEXAL_PATH_PROGRESS_H
#define VEXAL_PATH_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vexalpath {

// "auto" (when stderr is a terminal and the work is large), "always" or "never"; anything else
// is a usage error.
bool WantProgress(const std::string& mode, bool large);

class Progress {
   public:
    Progress(std::ostream& err, bool shown, size_t total);
    // Redraws at most once per percent or per half second. Without an estimate the time left is
    // the time so far spread evenly over the items; with one, the percentage is of the time too.
    void Update(size_t done);
    void Update(size_t done, double secondsLeft);
    void Finish();  // draws 100 % and ends the line

   private:
    void Draw(size_t done, int percent, const std::string& eta);
    std::ostream& m_Err;
    bool m_Shown;
    size_t m_Total;
    int m_Percent = -1;
    std::chrono::steady_clock::time_point m_Start, m_Last;
};

// The time left of work done item by item in a known order, where items of different kinds
// cost very different times: in a steps count, a tile with a floor costs a search about as long as
// its distance, a wall or a tile out of reach a search of the whole window. Each kind's seconds
// per unit of weight are learnt from its finished items; a kind not seen yet is priced from the
// kinds seen, by the ratio of the prior costs given.
class CostEstimate {
   public:
    struct Item {
        int Kind;       // 0 .. priors.size() - 1, at most 7
        double Weight;  // held as a whole number, 0 .. 8191
    };
    // priors: for each kind, a rough guess of its seconds per unit of weight (only ratios count).
    CostEstimate(const std::vector<Item>& items, std::vector<double> priors);
    explicit CostEstimate(std::vector<double> priors);
    void Add(const Item& item);     // the next item in order, before the first Finished; two bytes each
    void Finished(double seconds);  // the next item in order took that long; past the end, ignored
    size_t Done() const { return m_Done; }
    size_t Total() const { return m_Items.size(); }
    double SecondsLeft() const;  // NAN until an item with weight has finished

   private:
    static uint16_t Pack(const Item& item);
    std::vector<uint16_t> m_Items;  // kind << 13 | weight
    std::vector<double> m_Prior, m_DoneWeight, m_DoneSeconds, m_LeftWeight;
    size_t m_Done = 0;
};

}  // namespace vexalpath

#endif
