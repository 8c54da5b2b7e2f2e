#include "lofi/LofiCatalog.h"

// The scenes arrive with their scripts and paintings; until then the list is empty and
// no stored scene is found.
const std::vector<LofiSpec>& LofiCatalog::all()
{
    static const std::vector<LofiSpec> scenes;
    return scenes;
}
