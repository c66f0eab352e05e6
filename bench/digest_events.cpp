#include "bench/digest_events.h"

namespace corvane::bench {

bool DigestEvents::inEntry() {
  if (depth_ == listDepth && inList_) listShaped_ = false;  // an entry that is no array
  return depth_ == entryDepth && inList_;
}

void DigestEvents::beginObject() {
  element();  // a container in an entry: an element not read
  ++depth_;
}

void DigestEvents::beginArray() {
  if (depth_ == listDepth - 1 && torrentsKey_) {
    inList_ = true;
    listShaped_ = true;
    list_ = ListDigest();
  } else if (depth_ == listDepth && inList_) {
    index_ = 0;
    entryShaped_ = true;
    entry_ = ListDigest();
  } else {
    element();
  }
  ++depth_;
}

void DigestEvents::endContainer() {
  if (depth_ == entryDepth && inList_) {
    if (entryShaped_ && index_ > labelElement) {
      list_.addEntry(entry_);
    } else {
      listShaped_ = false;
    }
  } else if (depth_ == listDepth && inList_) {
    inList_ = false;
    listRead_ = listShaped_;
    if (listShaped_) digest_ = list_;
  }
  --depth_;
}

void DigestEvents::abandonContainer() {
  // A failed value inside the list leaves it not read; a failed list is
  // void, and the list read before it (if any) stands.
  if (depth_ >= entryDepth && inList_) listShaped_ = false;
  if (depth_ == listDepth) inList_ = false;
  --depth_;
}

void DigestEvents::key(std::string_view text) {
  if (depth_ == listDepth - 1) torrentsKey_ = text == "torrents";
}

void DigestEvents::string(std::string_view text) {
  if (!inEntry()) return;
  if (index_ == hashElement || index_ == nameElement || index_ == labelElement) entry_.addText(text);
  if (index_ == progressElement) entryShaped_ = false;
  ++index_;
}

void DigestEvents::number(double value) {
  if (!inEntry()) return;
  if (index_ == progressElement || index_ == completedElement) entry_.addNumber(value);
  if (index_ == nameElement || index_ == labelElement) entryShaped_ = false;
  ++index_;
}

void DigestEvents::element() {
  if (!inEntry()) return;
  if (index_ == nameElement || index_ == progressElement || index_ == labelElement) entryShaped_ = false;
  ++index_;
}

}  // namespace corvane::bench
