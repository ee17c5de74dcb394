// The question a play opened from outside asks when it lies in another folder than the Plays folder.
import { Button } from '../../ui/controls/Button';
import { Sheet } from '../../ui/sheet/Sheet';
import type { OpenRequest } from './finder-opens';
import './opened.css';

export function OpenFileSheet({ request, onAnswer }: { request: OpenRequest; onAnswer: (yes: boolean) => void }) {
  const where = request.hasPlaysFolder
    ? 'This play is in a folder that isn\u2019t your Plays folder.'
    : 'This play is in a folder, and Vorlandine doesn\u2019t have a Plays folder yet.';
  return (
    <Sheet
      title={`Open \u201c${request.playTitle}\u201d?`}
      width={460}
      // Nothing is moved by the answer, so Return may take it.
      onDefault={() => onAnswer(true)}
      onClose={() => onAnswer(false)}
      footer={
        <>
          <Button onClick={() => onAnswer(false)}>Cancel</Button>
          <Button treatment="primary" onClick={() => onAnswer(true)}>
            Use Its Folder as the Plays Folder
          </Button>
        </>
      }
    >
      <p>{`${where} Vorlandine shows the plays in one folder at a time. Nothing is moved.`}</p>
      <p className="open-file__path" title={request.playsFolder}>
        {request.playsFolder}
      </p>
    </Sheet>
  );
}
