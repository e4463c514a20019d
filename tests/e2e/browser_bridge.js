// A browser caller's way to the door: a page with xterm.js on it, and a WebSocket whose bytes go
// both ways to the door's listener on the loopback, as a web front end of a BBS does it.
//
//     node browser_bridge.js DOOR_PORT      prints "http://127.0.0.1:PORT/" once it listens
//
// xterm.js comes from Debian's node-xterm, whose CommonJS modules are put together here into
// one script for the page; the WebSocket server is Debian's node-ws (NODE_PATH names where
// Debian keeps them). One caller: when either side closes, the other is closed too.
"use strict";
const fs = require("fs");
const http = require("http");
const net = require("net");
const path = require("path");
const { WebSocketServer } = require("ws");

const doorPort = Number(process.argv[2]);
const entry = require.resolve("xterm");
const css = path.join(path.dirname(entry), "..", "xterm.css");

// Every module the entry needs, each with its own table of the names it requires.
function bundle() {
  const modules = new Map();
  const todo = [entry];
  while (todo.length) {
    const file = todo.pop();
    if (modules.has(file)) continue;
    const source = fs.readFileSync(file, "utf8");
    const deps = {};
    for (const m of source.matchAll(/require\("(\.\.?\/[^"]+)"\)/g)) {
      const target = path.resolve(path.dirname(file), m[1]) + ".js";
      deps[m[1]] = target;
      todo.push(target);
    }
    modules.set(file, { source, deps });
  }
  let out = "(function () {\nvar M = {}, cache = {};\n";
  for (const [file, { source, deps }] of modules) {
    out += `M[${JSON.stringify(file)}] = {deps: ${JSON.stringify(deps)}, ` +
           `run: function (require, module, exports) {\n${source}\n}};\n`;
  }
  out += "function load(id) {\n" +
         "  if (cache[id]) return cache[id].exports;\n" +
         "  var module = cache[id] = {exports: {}};\n" +
         "  M[id].run.call(module.exports, function (name) { return load(M[id].deps[name]); },\n" +
         "                 module, module.exports);\n" +
         "  return module.exports;\n}\n" +
         `window.Terminal = load(${JSON.stringify(entry)}).Terminal;\n})();\n`;
  return out;
}

// The caller's page: an 80 by 25 terminal whose bytes are the WebSocket's, decoded as UTF-8,
// and whose keys go back as UTF-8. window.term is there for the test to read the screen,
// window.received counts the bytes the door has sent, window.lineClosed tells the line's end.
const PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="/xterm.css">
<style>body { margin: 0; background: #000; }</style></head>
<body><div id="terminal"></div><script src="/xterm.js"></script><script>
// xterm.js's own default colours, said here: its black (ANSI colour 0) is not its background.
var term = new Terminal({cols: 80, rows: 25, fontFamily: "DejaVu Sans Mono", fontSize: 14,
                         theme: {background: "#000000", foreground: "#ffffff", black: "#2e3436"}});
term.open(document.getElementById("terminal"));
window.term = term;
var decoder = new TextDecoder("utf-8"), encoder = new TextEncoder();
var ws = new WebSocket("ws://" + location.host + "/line");
ws.binaryType = "arraybuffer";
window.received = 0;
ws.onmessage = function (e) {
  window.received += e.data.byteLength;
  term.write(decoder.decode(new Uint8Array(e.data), {stream: true}));
};
ws.onclose = function () { window.lineClosed = true; };
term.on("data", function (d) { ws.send(encoder.encode(d)); });
term.focus();
</script></body></html>
`;

const script = bundle();
const server = http.createServer((req, res) => {
  const files = {"/": ["text/html", PAGE], "/xterm.js": ["text/javascript", script],
                 "/xterm.css": ["text/css", fs.readFileSync(css)]};
  const file = files[req.url];
  if (!file) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, {"Content-Type": file[0]});
  res.end(file[1]);
});

const wss = new WebSocketServer({server, path: "/line"});
wss.on("connection", (ws) => {
  const door = net.connect(doorPort, "127.0.0.1");
  door.on("data", (data) => ws.send(data));
  door.on("close", () => ws.close());
  door.on("error", () => ws.close());
  ws.on("message", (data) => door.write(data));
  ws.on("close", () => door.end());
});

server.listen(0, "127.0.0.1", () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
