// The import's reader: one document in, one answer out, then the page ends the worker.
import { answerInflating } from '../../import/analyze';
import { readDocument } from '../../import/read';
import { platformInflate } from './platform-inflate';

self.onmessage = async (event: MessageEvent) => {
  self.postMessage(await answerInflating(readDocument, event.data, platformInflate));
};
