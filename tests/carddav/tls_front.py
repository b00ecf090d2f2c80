#!/usr/bin/env python3
"""An https front for a test server that speaks only plain http (Xandikos), or one with a
certificate of its own before a server that has another: answers each connection with tls
and passes its bytes on to a port on 127.0.0.1, both ways, until either side closes."""
import argparse
import socket
import ssl
import threading


def pump(source, sink):
    try:
        while data := source.recv(65536):
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(client, args, server_context, backend_context):
    try:
        front = server_context.wrap_socket(client, server_side=True)
    except (ssl.SSLError, OSError):
        # A client that refuses the certificate ends here; the front goes on.
        client.close()
        return
    try:
        back = socket.create_connection(("127.0.0.1", args.to))
        if backend_context:
            back = backend_context.wrap_socket(back, server_hostname="127.0.0.1")
    except OSError:
        front.close()
        return
    threading.Thread(target=pump, args=(back, front), daemon=True).start()
    pump(front, back)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", type=int, required=True)
    parser.add_argument("--to", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--to-ca", help="speak https to the backend, checked against this CA")
    args = parser.parse_args()
    server_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server_context.load_cert_chain(args.cert, args.key)
    backend_context = ssl.create_default_context(cafile=args.to_ca) if args.to_ca else None
    listener = socket.create_server(("127.0.0.1", args.listen))
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, args, server_context, backend_context), daemon=True).start()


if __name__ == "__main__":
    main()
