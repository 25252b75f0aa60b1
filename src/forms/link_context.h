#pragma once
#include <functional>

class SDC;
class kDocumentServices;

// The case document a drawing context draws for, as the services the items use; the
// context knows the document only by its class, so the application installs this.
std::function<kDocumentServices*(const SDC&)>& LinkContextDocument();
