/*
 * Returns the reference source that the active edition resolves to.
 */
#include "reference/ui/reference_tab_source.h"

namespace kestrine {

EditionReferenceSource referenceTabSource()
{
    return ReferenceSourceResolver::forActiveEdition();
}

} // namespace kestrine
