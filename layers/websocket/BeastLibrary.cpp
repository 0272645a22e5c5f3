// The parts of Boost.Asio, its TLS layer and Boost.Beast that are not templates (the reactor, the
// scheduler, socket and TLS engine calls, the WebSocket handshake and deflate code), compiled here
// once. Every translation unit including them is built with BOOST_ASIO_SEPARATE_COMPILATION and
// BOOST_BEAST_SEPARATE_COMPILATION (the ox_beast target's definitions) and only declares them.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
