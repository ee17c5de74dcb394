// The import's reader: one document in, one answer out, then the page ends the worker.
import { answer } from '../../import/analyze';
import { readDocument } from '../../import/read';

self.onmessage = (event: MessageEvent) => {
  self.postMessage(answer(readDocument, event.data));
};
