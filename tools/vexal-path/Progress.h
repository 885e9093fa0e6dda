// A progress bar on stderr: "[#####      ] 20% 80/400, 3 s left".
#ifndef VEXAL_PATH_PROGRESS_H
#define VEXAL_PATH_PROGRESS_H

#include <chrono>
#include <iosfwd>
#include <string>

namespace vexalpath {

// "auto" (when stderr is a terminal and the work is large), "always" or "never"; anything else
// is a usage error.
bool WantProgress(const std::string& mode, bool large);

class Progress {
   public:
    Progress(std::ostream& err, bool shown, size_t total);
    // Redraws at most once per percent or per half second.
    void Update(size_t done);
    void Finish();  // draws 100 % and ends the line

   private:
    std::ostream& m_Err;
    bool m_Shown;
    size_t m_Total;
    int m_Percent = -1;
    std::chrono::steady_clock::time_point m_Start, m_Last;
};

}  // namespace vexalpath

#endif
