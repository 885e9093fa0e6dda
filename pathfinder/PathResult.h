// Result lists handed to the host: fixed at construction, freed by their Release.
#ifndef VEXAL_PF_PATH_RESULT_H
#define VEXAL_PF_PATH_RESULT_H

#include <cstddef>
#include <memory>

#include "VexalPathfinder.h"

namespace VexalPathfinderDll {

// One implementation for both list interfaces: the records lie back to back in one array.
template <class Interface, class Record>
class CResultList final : public Interface {
    VEXAL_PF_IMPLEMENT_SLOT0(CResultList)
    CResultList(const Record* records, size_t count) : m_Count(count), m_Records(new Record[count ? count : 1]) {
        for (size_t i = 0; i < count; ++i) m_Records[i] = records[i];
    }
    void Release() override { delete this; }
    int GetCount() override { return static_cast<int>(m_Count); }
    Record* GetItem(uint32_t index) override { return &m_Records[index]; }

   private:
    size_t m_Count;
    std::unique_ptr<Record[]> m_Records;
};

using CPathResult = CResultList<IVexalPathResultList, PathPoint>;
using CStepsCounterResult = CResultList<IVexalStepsCounterResultList, StepCountEntry>;

}  // namespace VexalPathfinderDll

#endif
