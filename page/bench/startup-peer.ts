// The start-up bench's peer: a play's first page with nothing else. The script is read through
// one command, parsed by the play's own reader and put in the bare framework editor; the first
// task after the frame that shows it is stamped and told to the peer's host.
import type { InlineNode } from '../src/fountain';
import { parse } from '../src/fountain';
import { mountParagraphs } from './bare-editor';

interface Handler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit: { messageHandlers: Record<string, Handler> };
  }
}

const stamp = () => performance.timeOrigin + performance.now();

function words(content: readonly InlineNode[] | undefined): string {
  let out = '';
  for (const n of content ?? []) out += n.type === 'text' ? n.text.replace(/\n/g, ' ') : words(n.content);
  return out;
}

async function show(): Promise<void> {
  const text = await window.webkit.messageHandlers.read!.postMessage('script');
  const { doc } = parse(typeof text === 'string' ? text : '');
  mountParagraphs(doc.content.map((b) => words(b.content)));
  requestAnimationFrame(() => {
    let told = false;
    const tell = () => {
      if (told) return;
      told = true;
      void window.webkit.messageHandlers.painted!.postMessage(String(stamp()));
    };
    setTimeout(tell, 0);
    const ch = new MessageChannel();
    ch.port1.onmessage = tell;
    ch.port2.postMessage(0);
  });
}

void show();
