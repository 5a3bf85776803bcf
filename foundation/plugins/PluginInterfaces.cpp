/*
 * Deletes the list object behind an enumerator after clearing the caller's reference.
 */
#include "foundation/plugins/PluginInterfaces.h"

#include "foundation/objectmodel/ClassInfo.h"

void FreeEnumerator(IZvEnumerator*& enumerator) {
    if (!enumerator) return;
    TObject* list = enumerator->GetObject();
    enumerator = nullptr;
    delete list;
}
