#pragma once

// A store-then-load handshake between a publisher, which runs it after every
// message, and a reader, which runs it only before it sleeps. Instead of a
// full fence on each side, the publisher's side is a compiler barrier and
// the reader's side asks the kernel to run a full fence on every CPU that is
// running a registered publisher. The publisher's store buffer, filled with
// the message it just copied, then need not drain before it goes on.

// Publisher side, once per process: true when the kernel will fence this
// process on a reader's request, so that `publisher_fence` may stay light.
bool register_light_publisher_fence();

// Reader side: whether `reader_fence` can work in this process.
bool reader_fence_available();

// Reader side: a full fence in this thread and in every registered
// publisher. False when the kernel refused it.
bool reader_fence();
