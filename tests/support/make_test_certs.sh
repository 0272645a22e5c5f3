#!/bin/sh
# Test certificates in $1: a CA with a server certificate for 127.0.0.1/2 and localhost, the same
# CA's certificate for another host, an expired certificate for the server's key, and a second,
# unrelated CA. DER copies for pinning.
set -e
cd "$1"
ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$1" 2>/dev/null
  openssl x509 -in "$1.pem" -outform DER -out "$1.der"
}
leaf() { # name ca san
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" -days 2 \
    -extfile "$1.ext" 2>/dev/null
}
ca testca
ca otherca
leaf server testca "IP:127.0.0.1,IP:127.0.0.2,DNS:localhost"
leaf wronghost testca "DNS:wrong.example"
openssl x509 -req -in server.csr -CA testca.pem -CAkey testca.key -CAcreateserial -out expired.pem -days -1 \
  -extfile server.ext 2>/dev/null
